// Both windows as built on native controls, read back from the real windows: every
// control's class, text, place (relative to its group box where it has one) and size
// against the layout data scaled by the window's DPI, the status bar panes, the list's
// items, and the same again after the window moves to a monitor of another DPI.
#include <map>

#include "app/win32/picture_box.h"
#include "app/win32/window_builder.h"
#include "layouts/window_layouts.h"
#include "state/windows.h"
#include "tests/app/win32/test_support.h"
#include "tests/support/gbk_assert.h"

namespace tv {
namespace {

using K = ControlKind;

// Maps each kind to the class GetClassNameW should report. Buttons and group boxes share Button
// and are told apart by style in CheckWindow. Both label kinds are Static. The picture box uses
// the program's own class. ArchiveControl has no window at all, and CheckWindow expects a null
// handle for it.
const wchar_t* ExpectedClass(ControlKind kind) {
  switch (kind) {
    case K::Button:
    case K::GroupBox:
      return L"Button";
    case K::Label:
    case K::TransparentLabel:
      return L"Static";
    case K::EditBox:
      return L"Edit";
    case K::ComboBox:
      return L"ComboBox";
    case K::PictureBox:
      return app::kPictureBoxClass;
    case K::ProgressBar:
      return L"msctls_progress32";
    case K::StatusBar:
      return L"msctls_statusbar32";
    case K::ArchiveControl:
      return nullptr;
  }
  return nullptr;
}

// Status bars, picture boxes and progress bars get no window-text check; a status bar's texts are
// compared pane by pane in CheckPanes.
bool HasText(ControlKind kind) {
  return kind != K::StatusBar && kind != K::PictureBox && kind != K::ProgressBar;
}

class Win32LayoutTest : public test::Win32Test {
 protected:
  // The layout's controls are walked in order, and each real control is compared with its entry,
  // every length passed through app::Scaled at the window's current DPI. Group box origins are
  // recorded as they are met, so a contained control must come after its box in the layout, or
  // boxes.at throws.
  void CheckWindow(const WindowLayout& layout) {
    app::NativeWindow* w = ui->Window(layout.name);
    ASSERT_NE(w, nullptr);
    const UINT dpi = w->dpi;
    auto scaled = [dpi](int v) { return app::Scaled(v, dpi); };
    EXPECT_GBK_EQ(test::TextOf(w->hwnd), layout.title);
    EXPECT_EQ(IsWindowVisible(w->hwnd) != 0, layout.visibleWhenLoaded);

    RECT client{};
    GetClientRect(w->hwnd, &client);
    std::map<std::string, POINT> boxes;
    for (const auto& c : layout.controls) {
      SCOPED_TRACE(test::Readable(c.name));
      HWND control = ui->Control(layout.name, c.name);
      if (c.kind == K::ArchiveControl) {
        EXPECT_EQ(control, nullptr);  // nothing of it is visible at run time
        continue;
      }
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(test::ClassOf(control), ExpectedClass(c.kind));
      if (c.kind == K::GroupBox) {
        EXPECT_EQ(GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK, BS_GROUPBOX);
      }
      if (HasText(c.kind)) {
        EXPECT_GBK_EQ(test::TextOf(control), c.text);
      }
      // IsWindowVisible is false whenever a parent is hidden, so a control that is not hidden
      // still reads invisible inside a window that is not shown.
      EXPECT_EQ(IsWindowVisible(control) != 0, !c.hidden && layout.visibleWhenLoaded);

      RECT place = test::PlaceInClient(control);
      POINT origin{0, 0};
      // A contained control's expected place is offset by its box's actual place: a box at (10,
      // 20) and a child's scaled x of 5 give an expected left of 15.
      if (!c.container.empty()) origin = boxes.at(c.container);
      if (c.kind == K::GroupBox) boxes[c.name] = {place.left, place.top};
      EXPECT_EQ(place.left, origin.x + scaled(c.x)) << "x";
      EXPECT_EQ(place.top, origin.y + scaled(c.y)) << "y";
      EXPECT_EQ(place.right - place.left, scaled(c.width)) << "width";
      EXPECT_EQ(place.bottom - place.top, scaled(c.height)) << "height";
      // The client area holds every control.
      EXPECT_LE(place.right, client.right);
      EXPECT_LE(place.bottom, client.bottom);
    }
  }

  // Finds the layout's status bar (the last one, if there are several). SB_GETPARTS must report
  // one part per layout pane, each edge being the running sum of scaled widths: scaled widths 100
  // and 200 give edges 100 and 300. The buffer holds up to 16 edges.
  void CheckPanes(const WindowLayout& layout) {
    const ControlLayout* status = nullptr;
    for (const auto& c : layout.controls)
      if (c.kind == K::StatusBar) status = &c;
    ASSERT_NE(status, nullptr);
    HWND bar = ui->Control(layout.name, status->name);
    const UINT dpi = ui->Window(layout.name)->dpi;
    int edges[16] = {};
    ASSERT_EQ(SendMessageW(bar, SB_GETPARTS, 16, reinterpret_cast<LPARAM>(edges)),
              static_cast<LRESULT>(status->panes.size()));
    int right = 0;
    for (size_t i = 0; i < status->panes.size(); ++i) {
      right += app::Scaled(status->panes[i].width, dpi);
      EXPECT_EQ(edges[i], right) << i;
      EXPECT_GBK_EQ(test::PaneText(bar, static_cast<int>(i)), status->panes[i].text);
    }
  }
};

TEST_F(Win32LayoutTest, MainWindowHasEveryControlWhereTheLayoutPutsIt) {
  HWND main = app::BuildWindow(MainWindowLayout(), *ui);
  ASSERT_NE(main, nullptr);
  Pump();
  const UINT dpi = ui->Window(kMainWindow)->dpi;
  RECT outer{};
  GetWindowRect(main, &outer);
  // The window's outer top-left must be at the scaled (50, 50).
  EXPECT_EQ(outer.left, app::Scaled(50, dpi));
  EXPECT_EQ(outer.top, app::Scaled(50, dpi));
  // The layout's outer size, grown only where the frame would cut controls off.
  EXPECT_GE(outer.right - outer.left, app::Scaled(450, dpi));
  EXPECT_GE(outer.bottom - outer.top, app::Scaled(390, dpi));
  EXPECT_LE(outer.bottom - outer.top, app::Scaled(390 + 40, dpi));
  CheckWindow(MainWindowLayout());
  CheckPanes(MainWindowLayout());

  HWND list = ui->Control(kMainWindow, "组合框1");
  // The low two style bits are the combo box type; a drop-down list has no edit field.
  EXPECT_EQ(GetWindowLongW(list, GWL_STYLE) & 0x3, CBS_DROPDOWNLIST);
  std::vector<std::string> items;
  for (const auto& c : MainWindowLayout().controls)
    if (c.name == "组合框1") items = c.items;
  // The 40 items must match the layout's in order; each read is made into a 64-character buffer.
  ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 40);
  ASSERT_EQ(items.size(), 40u);
  for (int i = 0; i < 40; ++i) {
    wchar_t item[64] = {};
    SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
    EXPECT_GBK_EQ(app::FromUtf16(item), items[i]) << i;
  }
  // With FALSE, PBM_GETRANGE returns the high limit, so the bar runs up to 100.
  EXPECT_EQ(SendMessageW(ui->Control(kMainWindow, "进度条1"), PBM_GETRANGE, FALSE, 0), 100);
  // The picture box starts without a picture; one is only set at load.
  EXPECT_FALSE(app::HasPicture(ui->Control(kMainWindow, "图片框1")));
}

TEST_F(Win32LayoutTest, DownloadWindowIsBuiltHidden) {
  HWND window = app::BuildWindow(DownloadWindowLayout(), *ui);
  ASSERT_NE(window, nullptr);
  Pump();
  EXPECT_FALSE(IsWindowVisible(window));
  CheckWindow(DownloadWindowLayout());
  CheckPanes(DownloadWindowLayout());
  // Shown, every control of it shows too.
  ui->SetVisible(kDownloadWindow, {}, true);
  Pump();
  EXPECT_TRUE(IsWindowVisible(ui->Control(kDownloadWindow, "透明标签_下载速度")));
}

TEST_F(Win32LayoutTest, AMonitorOfAnotherDpiScalesTheLayout) {
  HWND main = app::BuildWindow(MainWindowLayout(), *ui);
  Pump();
  RECT outer{};
  GetWindowRect(main, &outer);
  // What the system sends when the window moves to a monitor at 150 %.
  RECT suggested{outer.left, outer.top, outer.left + 675, outer.top + 585};
  // 144 DPI is 150 % of the 96 DPI baseline, given in both words of WPARAM.
  SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  Pump();
  ASSERT_EQ(ui->Window(kMainWindow)->dpi, 144u);
  RECT place = test::PlaceInClient(ui->Control(kMainWindow, "按钮1"));
  EXPECT_EQ(place.left, 137);  // 91 * 1.5
  EXPECT_EQ(place.right - place.left, 128);
  // Every control and pane is checked again, now scaled at 144.
  CheckWindow(MainWindowLayout());
  CheckPanes(MainWindowLayout());
}

}  // namespace
}  // namespace tv

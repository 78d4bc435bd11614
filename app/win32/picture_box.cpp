// The decoded image is kept as a bottom-up 24-bit DIB and stretched with the halftone
// mode at paint time, which resamples well enough for a preview.
#include "app/win32/picture_box.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "app/win32/skin.h"
#include "platform/jpeg.h"

namespace tv::app {

const wchar_t kPictureBoxClass[] = L"TerravanePictureBox";

namespace {

// The box owns its Picture through its user data; it is freed when the picture is replaced or the
// box is destroyed.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bgr;  // rows bottom to top, each padded to 4 bytes
};

Picture* PictureOf(HWND box) {
  return reinterpret_cast<Picture*>(GetWindowLongPtrW(box, GWLP_USERDATA));
}

void Paint(HWND box) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(box, &paint);
  RECT client{};
  GetClientRect(box, &client);
  const ThemeColours* theme = AttachedTheme();
  HBRUSH field =
      theme ? CreateSolidBrush(RGB(theme->field.red, theme->field.green, theme->field.blue))
            : GetSysColorBrush(COLOR_WINDOW);
  FillRect(dc, &client, field);
  if (theme) DeleteObject(field);
  if (const Picture* picture = PictureOf(box); picture && picture->width > 0) {
    // The smaller ratio fits both sides: a 400 by 300 image in a 200 by 200 box scales by 0.5 to
    // 200 by 150 and is drawn 25 pixels down.
    const double scale = std::min(static_cast<double>(client.right) / picture->width,
                                  static_cast<double>(client.bottom) / picture->height);
    // Sizes are rounded to the nearest pixel and never go below 1.
    const int width = std::max(1, static_cast<int>(picture->width * scale + 0.5));
    const int height = std::max(1, static_cast<int>(picture->height * scale + 0.5));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture->width;
    // A positive height marks the rows as bottom-up, matching how SetPictureJpeg stores them.
    info.bmiHeader.biHeight = picture->height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, HALFTONE);
    // HALFTONE needs the brush origin reset after the mode is set.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, (client.right - width) / 2, (client.bottom - height) / 2, width, height, 0, 0,
                  picture->width, picture->height, picture->bgr.data(), &info, DIB_RGB_COLORS,
                  SRCCOPY);
  }
  EndPaint(box, &paint);
}

LRESULT CALLBACK PictureProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(box);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint fills everything
    case WM_NCDESTROY:
      // WM_NCDESTROY is the window's last message, so the picture is freed here and the pointer is
      // cleared.
      delete PictureOf(box);
      SetWindowLongPtrW(box, GWLP_USERDATA, 0);
      break;
  }
  return DefWindowProcW(box, message, wParam, lParam);
}

}  // namespace

void RegisterPictureBoxClass() {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = PictureProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  cls.lpszClassName = kPictureBoxClass;
  RegisterClassExW(&cls);
}

bool SetPictureJpeg(HWND box, std::string_view jpeg) {
  jpeg::Image image;
  const bool decoded = jpeg::Decode(jpeg, image) && image.width > 0 && image.height > 0;
  auto picture = std::make_unique<Picture>();
  if (decoded) {
    // Each row is rounded up to a multiple of 4 bytes: a 5-pixel row needs 15 bytes and takes 16.
    const size_t stride = (static_cast<size_t>(image.width) * 3 + 3) & ~size_t{3};
    picture->width = image.width;
    picture->height = image.height;
    picture->bgr.resize(stride * image.height);
    for (int row = 0; row < image.height; ++row) {
      const std::uint8_t* from = image.rgb.data() + static_cast<size_t>(row) * image.width * 3;
      // The first decoded row goes last in the buffer.
      std::uint8_t* to = picture->bgr.data() + stride * (image.height - 1 - row);
      for (int x = 0; x < image.width; ++x, from += 3, to += 3) {
        // Red and blue swap places, since the DIB stores blue first.
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
      }
    }
  }
  // The old picture is freed either way; a failed decode stores null, so HasPicture then answers
  // false.
  delete PictureOf(box);
  SetWindowLongPtrW(box, GWLP_USERDATA,
                    reinterpret_cast<LONG_PTR>(decoded ? picture.release() : nullptr));
  // FALSE skips erasing, because the paint covers the whole client area.
  InvalidateRect(box, nullptr, FALSE);
  return decoded;
}

bool HasPicture(HWND box) { return PictureOf(box) != nullptr; }

}  // namespace tv::app

// What a front end building windows from the layouts relies on.
#include "layouts/window_layouts.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tv {
namespace {

// Controls are visited in declaration order, so a child finds only a group box declared before it,
// and each name may appear once per window.
TEST(WindowLayouts, ContainersComeFirstAndHoldTheirChildren) {
  for (const WindowLayout* window : {&MainWindowLayout(), &DownloadWindowLayout()}) {
    SCOPED_TRACE(window->name);
    std::set<std::string> names;
    std::map<std::string, const ControlLayout*> boxes;
    for (const ControlLayout& c : window->controls) {
      SCOPED_TRACE(c.name);
      EXPECT_TRUE(names.insert(c.name).second) << "named twice";
      if (!c.container.empty()) {
        auto box = boxes.find(c.container);
        // ASSERT stops the test here, as box is dereferenced just below.
        ASSERT_NE(box, boxes.end()) << "container missing or not before its child";
        EXPECT_GE(c.x, 0);
        EXPECT_GE(c.y, 0);
        // A child's rectangle must fit inside its box's size: a child at x 10 with width 50 needs
        // a box at least 60 wide.
        EXPECT_LE(c.x + c.width, box->second->width);
        EXPECT_LE(c.y + c.height, box->second->height);
      }
      if (c.kind == ControlKind::GroupBox) boxes[c.name] = &c;
      EXPECT_TRUE(c.items.empty() || c.kind == ControlKind::ComboBox);
      EXPECT_TRUE(c.panes.empty() || c.kind == ControlKind::StatusBar);
    }
  }
}

}  // namespace
}  // namespace tv

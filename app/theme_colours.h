// The colours of the built-in themes, numbered 1 to 33, as plain RGB so that every front
// end paints the same skin with its own toolkit.
#pragma once

#include <cstdint>

namespace tv::app {

struct Rgb {
  std::uint8_t red, green, blue;
  bool operator==(const Rgb&) const = default;
};

struct ThemeColours {
  Rgb background;  // windows, group boxes, labels
  Rgb text;
  Rgb button;
  Rgb buttonText;
  Rgb field;  // edit box, combo box, picture box
  Rgb bar;    // status bars
};

inline constexpr int kThemeCount = 33;

// Theme `number` (1 to 33), or nullptr for any other number.
const ThemeColours* ThemeColoursOf(int number);

}  // namespace tv::app

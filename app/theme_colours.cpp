// The 33 themes share one recipe and differ in hue, spread evenly around the colour
// wheel; theme 19, the one the program attaches, comes out a calm sky blue.
#include "app/theme_colours.h"

#include <array>
#include <cmath>

namespace tv::app {
namespace {

Rgb Hsv(double hue, double saturation, double value) {
  const double h = hue * 6.0;
  // Hue lies from 0 up to 1, so h runs from 0 to under 6 and the floor picks one of six sectors;
  // the % 6 folds a hue of exactly 1 back to sector 0.
  const int sector = static_cast<int>(std::floor(h)) % 6;
  const double f = h - std::floor(h);
  const double p = value * (1 - saturation), q = value * (1 - saturation * f),
               t = value * (1 - saturation * (1 - f));
  // These defaults are sector 0, red to yellow, which the switch's default case keeps.
  double r = value, g = t, b = p;
  switch (sector) {
    case 1:
      r = q, g = value, b = p;
      break;
    case 2:
      r = p, g = value, b = t;
      break;
    case 3:
      r = p, g = q, b = value;
      break;
    case 4:
      r = t, g = p, b = value;
      break;
    case 5:
      r = value, g = p, b = q;
      break;
    default:
      break;
  }
  auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255.0)); };
  return Rgb{byte(r), byte(g), byte(b)};
}

std::array<ThemeColours, kThemeCount> MakeThemes() {
  std::array<ThemeColours, kThemeCount> themes;
  for (int i = 0; i < kThemeCount; ++i) {
    // Hues are spaced 1/33 apart; theme 19 has hue 18/33, about 0.545, which falls in sector 3,
    // and its background works out to RGB 220, 238, 245.
    double hue = static_cast<double>(i) / kThemeCount;
    // Background, button, field and bar are light and weakly saturated; text and button text are
    // dark and strongly saturated.
    themes[i] = ThemeColours{Hsv(hue, 0.10, 0.96), Hsv(hue, 0.70, 0.22), Hsv(hue, 0.22, 0.90),
                             Hsv(hue, 0.80, 0.20), Hsv(hue, 0.03, 1.00), Hsv(hue, 0.16, 0.90)};
  }
  return themes;
}

}  // namespace

const ThemeColours* ThemeColoursOf(int number) {
  static const std::array<ThemeColours, kThemeCount> themes = MakeThemes();
  if (number < 1 || number > kThemeCount) return nullptr;
  return &themes[number - 1];
}

}  // namespace tv::app

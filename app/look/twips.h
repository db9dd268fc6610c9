#pragma once

#include <QRect>
#include <array>
#include <cmath>

// Layout is designed in twips, 1440 to the inch.
inline int twipsToPx(double twips, double dpi) {
  return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

inline QRect twipsRect(int x, int y, int w, int h, double dpi) {
  return QRect(twipsToPx(x, dpi), twipsToPx(y, dpi), twipsToPx(w, dpi), twipsToPx(h, dpi));
}

// Nearest whole number, a half going to the even neighbour. Written out so
// that it does not depend on the floating-point environment's mode.
inline double roundHalfToEven(double v) {
  const double down = std::floor(v);
  const double fraction = v - down;
  if (fraction < 0.5) return down;
  if (fraction > 0.5) return down + 1;
  return std::fmod(down, 2.0) == 0.0 ? down : down + 1;
}

// The service grid's four columns from its width in twips: the port column
// a seventh, the other three two sevenths each.
inline std::array<int, 4> grid1ColumnTwips(double widthTwips) {
  const int narrow = static_cast<int>(roundHalfToEven(widthTwips / 7));
  const int wide = static_cast<int>(roundHalfToEven(2 * widthTwips / 7));
  return {narrow, wide, wide, wide};
}

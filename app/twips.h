#pragma once

#include <QRect>
#include <cmath>

// Layout is designed in twips, 1440 to the inch.
inline int twipsToPx(double twips, double dpi) { return static_cast<int>(std::lround(twips * dpi / 1440.0)); }

inline QRect twipsRect(int x, int y, int w, int h, double dpi) {
  return QRect(twipsToPx(x, dpi), twipsToPx(y, dpi), twipsToPx(w, dpi), twipsToPx(h, dpi));
}

#include "app/design_font.h"

#include <QApplication>
#include <QFontMetricsF>
#include <algorithm>

#include "app/twips.h"

namespace {

struct Room {
  const char* caption;
  int twips;  // from the caption's left edge to whatever comes next on its line
};

// The captions that come closest to their neighbours.
constexpr Room kTightest[] = {
    {"List of available Services:", 2040 - 240},
    {"Max Sockets Number: ", 1920 - 240},
    {"MaxVersion Number: ", 1920 - 240},
    {"Max UDP Datagrams: ", 1920 - 240},
    {"Host Name :", 1440 - 360},
};

// How much narrower than it is the face must be, 1.0 when it fits as it is.
double narrowing(const QFont& font, double dpi) {
  const QFontMetricsF fm(font);
  double worst = 1.0;
  for (const Room& r : kTightest) {
    const double need =
        fm.horizontalAdvance(QString::fromLatin1(r.caption)) / twipsToPx(r.twips, dpi);
    if (need > worst) worst = need;
  }
  return worst;
}

}  // namespace

QFont designFont(double dpi) {
  QFont font = QApplication::font();
  font.setPointSizeF(8);
  // Widths follow the stretch closely, so one measurement gives it; a face
  // that rounds its glyphs differently gets a few more steps.
  int stretch = 100;
  for (int step = 0; step < 4; ++step) {
    font.setStretch(stretch);
    const double n = narrowing(font, dpi);
    if (n <= 1.0 || stretch <= 75) break;
    stretch = std::max(75, static_cast<int>(stretch / n) - step);
  }
  return font;
}

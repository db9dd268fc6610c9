#include "app/design_font.h"

#include <QApplication>
#include <QFontMetrics>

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

bool fits(const QFont& font, double dpi) {
  const QFontMetrics fm(font);
  for (const Room& r : kTightest)
    if (fm.horizontalAdvance(QString::fromLatin1(r.caption)) > twipsToPx(r.twips, dpi)) return false;
  return true;
}

}  // namespace

QFont designFont(double dpi) {
  QFont font = QApplication::font();
  font.setPointSizeF(8);
  for (int stretch = 100; stretch > 75; stretch -= 5) {
    font.setStretch(stretch);
    if (fits(font, dpi)) return font;
  }
  font.setStretch(75);
  return font;
}

#include "app/look/design_font.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <vector>

#include "app/look/twips.h"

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

// The check of a kept answer waits this long, so that it never competes
// with the start for the processor.
constexpr int kCheckDelayMs = 3000;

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

QFont designFace() {
  QFont font = QApplication::font();
  font.setPointSizeF(8);
  return font;
}

// One line per face and resolution: "<key>\t<stretch>".
QString cacheKey(const QFont& face, double dpi) {
  return face.toString() + QLatin1Char('|') + QString::number(dpi, 'f', 2) + QLatin1Char('|') +
         QLatin1String(qVersion());
}

std::optional<int> keptStretch(const QString& key) {
  QFile file(design_font_detail::cacheFile());
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
  const QByteArray wanted = key.toUtf8() + '\t';
  while (!file.atEnd()) {
    const QByteArray line = file.readLine(4096).trimmed();
    if (!line.startsWith(wanted)) continue;
    bool ok = false;
    const int stretch = line.mid(wanted.size()).toInt(&ok);
    if (ok && stretch >= 75 && stretch <= 100) return stretch;
  }
  return std::nullopt;
}

void keepStretch(const QString& key, int stretch) {
  const QString path = design_font_detail::cacheFile();
  QByteArray lines;
  QFile old(path);
  const QByteArray wanted = key.toUtf8() + '\t';
  if (old.open(QIODevice::ReadOnly | QIODevice::Text)) {
    while (!old.atEnd()) {
      const QByteArray line = old.readLine(4096);
      if (!line.startsWith(wanted) && line.endsWith('\n')) lines += line;
    }
  }
  lines += wanted + QByteArray::number(stretch) + '\n';
  QDir().mkpath(QFileInfo(path).path());
  // Whole or not at all: another instance may be reading it.
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly)) {
    file.write(lines);
    file.commit();
  }
}

QFont lastDesign;
bool haveLast = false;

struct Check {
  QFont face;
  double dpi;
  QString key;
  int kept;
};
std::vector<Check> pendingChecks;

}  // namespace

namespace design_font_detail {

int measuredStretch(const QFont& face, double dpi) {
  QFont font = face;
  // Widths follow the stretch closely, so one measurement gives it; a face
  // that rounds its glyphs differently gets a few more steps.
  int stretch = 100;
  for (int step = 0; step < 4; ++step) {
    font.setStretch(stretch);
    const double n = narrowing(font, dpi);
    if (n <= 1.0 || stretch <= 75) break;
    stretch = std::max(75, static_cast<int>(stretch / n) - step);
  }
  return stretch;
}

void runPendingChecks() {
  const std::vector<Check> checks = std::move(pendingChecks);
  pendingChecks.clear();
  for (const Check& c : checks) {
    const int measured = measuredStretch(c.face, c.dpi);
    if (measured != c.kept) keepStretch(c.key, measured);
  }
}

QString cacheFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QLatin1String("/netsonde/design-font");
}

}  // namespace design_font_detail

QFont designFont(double dpi) {
  QFont font = designFace();
  const QString key = cacheKey(font, dpi);
  if (const std::optional<int> kept = keptStretch(key)) {
    font.setStretch(*kept);
    if (pendingChecks.empty())
      QTimer::singleShot(kCheckDelayMs, qApp, design_font_detail::runPendingChecks);
    pendingChecks.push_back({designFace(), dpi, key, *kept});
  } else {
    const int measured = design_font_detail::measuredStretch(font, dpi);
    font.setStretch(measured);
    keepStretch(key, measured);
  }
  lastDesign = font;
  haveLast = true;
  return font;
}

QString designFamily() { return QFontInfo(haveLast ? lastDesign : QApplication::font()).family(); }

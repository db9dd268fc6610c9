#include "app/watch/watch_chart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

constexpr int kLeft = 56, kRight = 12, kTop = 12, kBottom = 26;
const QColor kLossMark(214, 39, 40);

QString clockTime(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&secs, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  return QString::fromLatin1(buf);
}

QString msText(double v) { return QString::number(v, 'f', 1) + " ms"; }

}  // namespace

WatchChart::WatchChart(QWidget* parent) : QWidget(parent) {
  setObjectName("WatchChart");
  setAccessibleName("Round-trip times");
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

double WatchChart::roundedScale(double ms) {
  if (!(ms > 0)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(ms)));
  for (double step : {1.0, 2.0, 5.0, 10.0})
    if (ms <= step * power * (1 + 1e-9)) return step * power;
  return 10 * power;
}

void WatchChart::setSamples(const net::SampleRing& ring, double nowS,
                            std::chrono::system_clock::time_point startedAt,
                            const QString& subject) {
  samples_.clear();
  for (size_t i = 0; i < ring.size(); ++i)
    if (ring.at(i).atS >= nowS - kSpanS) samples_.push_back(ring.at(i));
  nowS_ = nowS;
  startedAt_ = startedAt;
  subject_ = subject;
  double top = 0;
  for (const auto& s : samples_)
    if (!s.lost) top = std::max(top, static_cast<double>(s.rttMs));
  // The scale grows at once but shrinks only when the values have fallen
  // well below it, so that it does not jump with every sample.
  const double wanted = roundedScale(top * 1.1);
  if (wanted > scaleMs_ || wanted * 4 < scaleMs_) scaleMs_ = wanted;
  if (hover_ >= static_cast<int>(samples_.size())) hover_ = -1;
  const QString text = summary();
  if (accessibleDescription() != text) setAccessibleDescription(text);
  update();
}

void WatchChart::clear() {
  samples_.clear();
  subject_.clear();
  scaleMs_ = 1;
  hover_ = -1;
  setAccessibleDescription(summary());
  update();
}

QString WatchChart::summary() const {
  if (samples_.empty()) return QStringLiteral("No probes yet.");
  double lo = 0, hi = 0, sum = 0;
  int answered = 0, lost = 0;
  for (const auto& s : samples_) {
    if (s.lost) {
      ++lost;
      continue;
    }
    const double v = s.rttMs;
    lo = answered == 0 ? v : std::min(lo, v);
    hi = answered == 0 ? v : std::max(hi, v);
    sum += v;
    ++answered;
  }
  QString t = subject_ + ", last 5 minutes: ";
  if (answered > 0)
    t += "minimum " + msText(lo) + ", average " + msText(sum / answered) + ", maximum " +
         msText(hi) + ", ";
  t += QString::number(lost) + " of " + QString::number(samples_.size()) + " probes lost.";
  return t;
}

QRectF WatchChart::plotArea() const {
  return QRectF(kLeft, kTop, std::max(1, width() - kLeft - kRight),
                std::max(1, height() - kTop - kBottom));
}

double WatchChart::xOf(double atS) const {
  const QRectF a = plotArea();
  return a.left() + (atS - (nowS_ - kSpanS)) / kSpanS * a.width();
}

int WatchChart::nearestSample(int x) const {
  int best = -1;
  double bestDistance = 6;  // pixels
  for (size_t i = 0; i < samples_.size(); ++i) {
    const double d = std::abs(xOf(samples_[i].atS) - x);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

QString WatchChart::hoverText(int x) const {
  const int i = nearestSample(x);
  if (i < 0) return {};
  const auto& s = samples_[static_cast<size_t>(i)];
  const auto at = startedAt_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                   std::chrono::duration<double>(s.atS));
  return clockTime(at) + "  " + (s.lost ? QStringLiteral("lost") : msText(s.rttMs));
}

void WatchChart::mouseMoveEvent(QMouseEvent* event) {
  const int x = static_cast<int>(event->position().x());
  const int i = nearestSample(x);
  if (i != hover_) {
    hover_ = i;
    update();
  }
  if (i >= 0)
    QToolTip::showText(event->globalPosition().toPoint(), hoverText(x), this);
  else
    QToolTip::hideText();
}

void WatchChart::leaveEvent(QEvent*) {
  hover_ = -1;
  update();
}

void WatchChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  p.fillRect(rect(), pal.color(QPalette::Base));
  const QRectF a = plotArea();
  const QColor text = pal.color(QPalette::Text);
  QColor grid = pal.color(QPalette::Mid);

  // Grid and labels: quarters of the scale, a line a minute.
  p.setFont(font());
  for (int q = 0; q <= 4; ++q) {
    const double y = a.bottom() - a.height() * q / 4;
    p.setPen(QPen(grid, 0, q == 0 ? Qt::SolidLine : Qt::DotLine));
    p.drawLine(QPointF(a.left(), y), QPointF(a.right(), y));
    p.setPen(text);
    const double v = scaleMs_ * q / 4;
    p.drawText(QRectF(0, y - 8, kLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(v, 'g', 3));
  }
  p.setPen(text);
  p.drawText(QRectF(2, 0, kLeft, kTop + 2), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("ms"));
  for (int m = 0; m <= 5; ++m) {
    const double x = a.left() + a.width() * m / 5;
    p.setPen(QPen(grid, 0, Qt::DotLine));
    p.drawLine(QPointF(x, a.top()), QPointF(x, a.bottom()));
    p.setPen(text);
    const QString label = m == 5 ? QStringLiteral("now") : QString("-%1 min").arg(5 - m);
    p.drawText(QRectF(x - 40, a.bottom() + 4, 80, kBottom - 4), Qt::AlignHCenter | Qt::AlignTop,
               label);
  }

  p.setClipRect(a.adjusted(-1, -1, 1, 1));
  const QColor line = pal.color(QPalette::Highlight);
  QPainterPath path;
  bool open = false;
  for (const auto& s : samples_) {
    if (s.lost) {
      open = false;  // a loss breaks the line
      continue;
    }
    const QPointF pt(xOf(s.atS), a.bottom() - std::min(1.0, s.rttMs / scaleMs_) * a.height());
    if (open)
      path.lineTo(pt);
    else
      path.moveTo(pt);
    open = true;
  }
  p.setPen(QPen(line, 1.5));
  p.drawPath(path);
  p.setPen(QPen(kLossMark, 2));
  for (const auto& s : samples_) {
    if (!s.lost) continue;
    const double x = xOf(s.atS);
    p.drawLine(QPointF(x, a.bottom()), QPointF(x, a.bottom() - 8));
  }
  if (hover_ >= 0) {
    const auto& s = samples_[static_cast<size_t>(hover_)];
    const double x = xOf(s.atS);
    const double y =
        s.lost ? a.bottom() : a.bottom() - std::min(1.0, s.rttMs / scaleMs_) * a.height();
    p.setPen(QPen(text, 1));
    p.setBrush(s.lost ? kLossMark : line);
    p.drawEllipse(QPointF(x, y), 4, 4);
  }
  p.setClipping(false);
  if (hasFocus()) {
    p.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

#include "app/watch/watch_chart.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

constexpr int kLeft = 56, kRight = 12, kTop = 12, kBottom = 26;
const QColor kLossMark(214, 39, 40);
// How far past its column or the plot a sample's drawing may reach: the
// loss mark's width, the hover ring's radius and its pen.
constexpr int kMarkReach = 6;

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
  std::vector<net::WatchSample> drawn = std::move(samples_);
  samples_.clear();
  for (size_t i = 0; i < ring.size(); ++i)
    if (ring.at(i).atS >= nowS - kSpanS) samples_.push_back(ring.at(i));
  const bool sameFrame = subject == subject_ && startedAt == startedAt_;
  nowS_ = nowS;
  startedAt_ = startedAt;
  subject_ = subject;
  double top = 0;
  for (const auto& s : samples_)
    if (!s.lost) top = std::max(top, static_cast<double>(s.rttMs));
  // The scale grows at once but shrinks only when the values have fallen
  // well below it, so that it does not jump with every sample.
  const double wanted = roundedScale(top * 1.1);
  const double oldScale = scaleMs_;
  if (wanted > scaleMs_ || wanted * 4 < scaleMs_) scaleMs_ = wanted;
  const QString text = summary();
  if (accessibleDescription() != text) setAccessibleDescription(text);
  updateChanged(drawn, sameFrame && scaleMs_ == oldScale);
}

void WatchChart::updateChanged(const std::vector<net::WatchSample>& drawn, bool sameFrame) {
  const int64_t right = columnOf(nowS_);
  const bool sameColumns = sameFrame && right == rightColumn_;
  rightColumn_ = right;
  auto same = [](const net::WatchSample& a, const net::WatchSample& b) {
    return a.atS == b.atS && a.rttMs == b.rttMs && a.lost == b.lost;
  };
  // The samples drawn, less some of the oldest, and then the newest ones:
  // as a watch goes on, only their columns change.
  size_t dropped = 0;
  if (!samples_.empty())
    while (dropped < drawn.size() && drawn[dropped].atS < samples_.front().atS) ++dropped;
  const size_t kept = drawn.size() - dropped;
  bool slid = sameColumns && kept <= samples_.size();
  for (size_t i = 0; slid && i < kept; ++i) slid = same(drawn[dropped + i], samples_[i]);
  const QRect oldHover = hoverRect();
  if (hover_ >= 0)
    hover_ = hover_ >= static_cast<int>(dropped) ? hover_ - static_cast<int>(dropped) : -1;
  if (hover_ >= static_cast<int>(samples_.size())) hover_ = -1;
  if (!sameFrame) {
    update();
    return;
  }
  if (!slid) {
    update(plotArea().toAlignedRect().adjusted(-kMarkReach, -kMarkReach, kMarkReach, kMarkReach));
    return;
  }
  // A line joins each column to its neighbours: the columns beside a
  // changed one are drawn again too.
  if (dropped > 0)
    update(columnsRect(columnOf(drawn.front().atS) - 1, columnOf(drawn[dropped - 1].atS) + 1));
  if (samples_.size() > kept) update(columnsRect(columnOf(samples_[kept].atS) - 1, right));
  if (hoverRect() != oldHover) {
    update(oldHover);
    update(hoverRect());
  }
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

int64_t WatchChart::columnOf(double atS) const {
  return static_cast<int64_t>(std::floor(atS * plotArea().width() / kSpanS));
}

// The newest column is the plot's last pixel, the others to its left.
int WatchChart::pixelOf(int64_t column) const {
  const QRectF a = plotArea();
  return static_cast<int>(a.left() + a.width()) - 1 - static_cast<int>(rightColumn_ - column);
}

int WatchChart::yOf(double rttMs) const {
  const QRectF a = plotArea();
  return static_cast<int>(std::lround(a.bottom() - std::min(1.0, rttMs / scaleMs_) * a.height()));
}

QRect WatchChart::columnsRect(int64_t from, int64_t to) const {
  const QRect a = plotArea().toAlignedRect();
  const int left = std::max(a.left(), pixelOf(from)), right = pixelOf(to);
  return QRect(QPoint(left - kMarkReach, a.top() - kMarkReach),
               QPoint(right + kMarkReach, a.bottom() + kMarkReach));
}

QRect WatchChart::hoverRect() const {
  if (hover_ < 0) return {};
  const auto& s = samples_[static_cast<size_t>(hover_)];
  const int x = pixelOf(columnOf(s.atS));
  const int y = s.lost ? static_cast<int>(plotArea().bottom()) : yOf(s.rttMs);
  return QRect(x - kMarkReach, y - kMarkReach, 2 * kMarkReach + 1, 2 * kMarkReach + 1);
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
    update(hoverRect());
    hover_ = i;
    update(hoverRect());
  }
  if (i >= 0)
    QToolTip::showText(event->globalPosition().toPoint(), hoverText(x), this);
  else
    QToolTip::hideText();
}

void WatchChart::leaveEvent(QEvent*) {
  update(hoverRect());
  hover_ = -1;
}

void WatchChart::resizeEvent(QResizeEvent*) {
  // The columns are a pixel wide: a new width gives them a new span.
  rightColumn_ = columnOf(nowS_);
}

void WatchChart::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect dirty = event->rect();
  const QPalette& pal = palette();
  p.fillRect(dirty, pal.color(QPalette::Base));
  const QRectF a = plotArea();
  const QColor text = pal.color(QPalette::Text);
  QColor grid = pal.color(QPalette::Mid);

  // Grid and labels: quarters of the scale, a line a minute. Labels outside
  // the part being drawn are not laid out at all.
  p.setFont(font());
  for (int q = 0; q <= 4; ++q) {
    const double y = a.bottom() - a.height() * q / 4;
    p.setPen(QPen(grid, 0, q == 0 ? Qt::SolidLine : Qt::DotLine));
    p.drawLine(QPointF(a.left(), y), QPointF(a.right(), y));
    const QRectF label(0, y - 8, kLeft - 6, 16);
    if (!dirty.intersects(label.toAlignedRect())) continue;
    p.setPen(text);
    const double v = scaleMs_ * q / 4;
    p.drawText(label, Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'g', 3));
  }
  p.setPen(text);
  p.drawText(QRectF(2, 0, kLeft, kTop + 2), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("ms"));
  for (int m = 0; m <= 5; ++m) {
    const double x = a.left() + a.width() * m / 5;
    p.setPen(QPen(grid, 0, Qt::DotLine));
    p.drawLine(QPointF(x, a.top()), QPointF(x, a.bottom()));
    const QRectF label(x - 40, a.bottom() + 4, 80, kBottom - 4);
    if (!dirty.intersects(label.toAlignedRect())) continue;
    p.setPen(text);
    p.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
               m == 5 ? QStringLiteral("now") : QString("-%1 min").arg(5 - m));
  }

  p.setClipRect(a.adjusted(-1, -1, 1, 1));
  const QColor line = pal.color(QPalette::Highlight);
  // The oldest and the newest columns change together: each is drawn apart.
  for (const QRect& part : event->region()) drawSamples(p, line, part);
  if (hover_ >= 0) {
    const auto& s = samples_[static_cast<size_t>(hover_)];
    const QRect ring = hoverRect();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(text, 1));
    p.setBrush(s.lost ? kLossMark : line);
    p.drawEllipse(QPointF(ring.center()), 4, 4);
    p.setRenderHint(QPainter::Antialiasing, false);
  }
  p.setClipping(false);
  if (hasFocus()) {
    p.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

// Per column, the lowest and the highest value, in the order they came, so
// that the line through the columns keeps its peaks; a loss breaks it.
// Only the samples of the columns in and beside `dirty` are looked at, so
// that drawing the newest column costs the same however many there are.
void WatchChart::drawSamples(QPainter& p, const QColor& line, const QRect& dirty) const {
  const int lastPixel = pixelOf(rightColumn_);
  const int64_t fromColumn = rightColumn_ - (lastPixel - (dirty.left() - 2));
  const int64_t toColumn = rightColumn_ - (lastPixel - (dirty.right() + 2));
  const auto from = std::partition_point(samples_.begin(), samples_.end(), [&](const auto& s) {
    return columnOf(s.atS) < fromColumn;
  });
  QPen pen(line, 1);
  pen.setCosmetic(true);
  std::vector<QPoint> run;
  std::vector<QLine> losses;
  int64_t column = 0;
  double low = 0, high = 0;
  bool lowFirst = true, inColumn = false;
  auto closeColumn = [&] {
    if (!inColumn) return;
    const int x = pixelOf(column);
    const int first = yOf(lowFirst ? low : high), second = yOf(lowFirst ? high : low);
    run.emplace_back(x, first);
    if (second != first) run.emplace_back(x, second);
    inColumn = false;
  };
  auto closeRun = [&] {
    closeColumn();
    if (run.size() >= 2) {
      p.setPen(pen);
      p.drawPolyline(run.data(), static_cast<int>(run.size()));
    }
    run.clear();
  };
  const int bottom = static_cast<int>(plotArea().bottom());
  for (auto it = from; it != samples_.end(); ++it) {
    const auto& s = *it;
    const int64_t c = columnOf(s.atS);
    if (c > toColumn) break;
    if (s.lost) {
      closeRun();
      const int x = pixelOf(c);
      if (losses.empty() || losses.back().x1() != x) losses.emplace_back(x, bottom, x, bottom - 8);
      continue;
    }
    const double v = s.rttMs;
    if (inColumn && c == column) {
      if (v < low) {
        low = v;
        lowFirst = false;
      }
      if (v > high) {
        high = v;
        lowFirst = true;
      }
      continue;
    }
    closeColumn();
    column = c;
    low = high = v;
    lowFirst = true;
    inColumn = true;
  }
  closeRun();
  if (losses.empty()) return;
  p.setPen(QPen(kLossMark, 2));
  p.drawLines(losses.data(), static_cast<int>(losses.size()));
}

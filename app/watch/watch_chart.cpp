#include "app/watch/watch_chart.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

#include "app/watch/watch_chart_geometry.h"

using namespace watch_chart;

// A single ring of samples as a source, for callers that have only that.
class WatchChart::RingSource : public ChartSource {
 public:
  const net::SampleRing* ring = nullptr;
  double now = 0;
  std::chrono::system_clock::time_point started{};
  QString subject;

  double nowS() const override { return now; }
  std::chrono::system_clock::time_point startedAt() const override { return started; }
  int rowCount() const override { return ring ? 1 : 0; }
  QString rowName(int) const override { return subject; }
  std::vector<net::WatchSample> samples(int, double fromS, double toS) const override {
    return ring ? ringSamples(*ring, fromS, toS) : std::vector<net::WatchSample>{};
  }
};

WatchChart::WatchChart(QWidget* parent)
    : QWidget(parent), ring_(std::make_unique<RingSource>()), scroll_(new QScrollBar(this)) {
  setObjectName("WatchChart");
  setAccessibleName("Round-trip times");
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  scroll_->setObjectName("WatchChartScroll");
  scroll_->setAccessibleName("Time in view");
  scroll_->setOrientation(Qt::Horizontal);
  scroll_->setFocusPolicy(Qt::NoFocus);  // the chart's own keys pan
  // Opaque, so that its changes do not draw the chart beneath it again.
  scroll_->setAutoFillBackground(true);
  connect(scroll_, &QScrollBar::valueChanged, this, [this](int v) { setView(v, false); });
  syncScrollBar();
  layOut();
}

WatchChart::~WatchChart() = default;

void WatchChart::setSource(const ChartSource* source) {
  source_ = source;
  refresh();
}

void WatchChart::setRows(std::vector<int> rows) {
  if (rows.size() > kMaxRows) rows.resize(kMaxRows);
  rows_ = std::move(rows);
}

void WatchChart::setSamples(const net::SampleRing& ring, double nowS,
                            std::chrono::system_clock::time_point startedAt,
                            const QString& subject) {
  ring_->ring = &ring;
  ring_->now = nowS;
  ring_->started = startedAt;
  ring_->subject = subject;
  source_ = ring_.get();
  rows_ = {0};
  refresh();
}

void WatchChart::clear() {
  source_ = nullptr;
  rows_.clear();
  series_.clear();
  events_.clear();
  lossStartRow_ = -1;
  nowS_ = 0;
  following_ = true;
  spanS_ = kSpanS;
  picked_.reset();
  dragFromS_.reset();
  dragToS_.reset();
  hover_ = -1;
  layOut();
  syncScrollBar();
  describe();
  update();
}

// A view that follows moves on in steps of a twentieth of its span, not
// with every sample: in between, only the newest columns are drawn again.
double WatchChart::followedToS() const {
  const double step = spanS_ / 20;
  return std::max(spanS_, std::ceil(nowS_ / step - 1e-9) * step);
}

double WatchChart::viewToS() const { return following_ ? followedToS() : fromS_ + spanS_; }

void WatchChart::load() {
  series_.clear();
  events_.clear();
  lossStartRow_ = -1;
  if (!source_) return;
  nowS_ = source_->nowS();
  startedAt_ = source_->startedAt();
  if (!following_) fromS_ = std::clamp(fromS_, 0.0, followedToS() - spanS_);
  // A little before the view, so that the line enters it from the left.
  const double from = viewFromS() - spanS_ / 100, to = viewToS();
  for (int row : rows_) {
    if (row < 0 || row >= source_->rowCount()) continue;
    series_.push_back({row, source_->rowName(row), source_->samples(row, from, to)});
  }
  events_ = source_->events();
  lossStartRow_ = source_->lossStartRow();
}

void WatchChart::refresh() {
  std::vector<Series> drawn = std::move(series_);
  const std::vector<ChartEvent> oldEvents = std::move(events_);
  const auto oldStart = startedAt_;
  const int oldLoss = lossStartRow_, oldLeft = left_, oldTop = top_;
  const double oldTopMs = scale_.top();
  load();
  layOut();
  bool sameFrame = startedAt_ == oldStart && lossStartRow_ == oldLoss && left_ == oldLeft &&
                   top_ == oldTop && scale_.top() == oldTopMs && drawn.size() == series_.size();
  for (size_t i = 0; sameFrame && i < drawn.size(); ++i)
    sameFrame = drawn[i].row == series_[i].row && drawn[i].name == series_[i].name;
  const bool sameEvents =
      oldEvents.size() == events_.size() &&
      std::equal(oldEvents.begin(), oldEvents.end(), events_.begin(),
                 [](const ChartEvent& a, const ChartEvent& b) { return a.atS == b.atS; });
  syncScrollBar();
  describe();
  updateChanged(drawn, sameFrame && sameEvents);
}

void WatchChart::layOut() {
  const QFontMetrics fm(font());
  const int line = fm.height();
  // The legend, wrapped into lines as wide as the chart.
  legend_.clear();
  auto add = [&](const QString& text, int kind) { legend_.push_back({text, kind, {}}); };
  for (size_t i = 0; i < series_.size(); ++i)
    add(series_[i].name +
            (series_[i].row == lossStartRow_ ? QStringLiteral(", loss starts here") : QString()),
        static_cast<int>(i));
  add(QStringLiteral("lost probe"), kLostMark);
  if (!events_.empty()) add(QStringLiteral("event"), kEventMark);
  const bool lossShown = std::any_of(series_.begin(), series_.end(),
                                     [&](const Series& s) { return s.row == lossStartRow_; });
  if (lossStartRow_ >= 0 && !lossShown)
    add("loss starts at hop " + QString::number(lossStartRow_ + 1), kLossStartMark);
  // Measuring text costs more than the rest of a refresh: the boxes are
  // laid out again only when the texts or the width change.
  QString key = QString::number(width()) + 'x' + QString::number(height());
  for (const auto& item : legend_) key += QChar(0) + item.text;
  if (key == legendKey_) {
    legend_ = std::move(laidOut_);
    laidOut_ = legend_;
  } else {
    legendKey_ = key;
    laidOut_.clear();
  }
  const int scrollHeight = scroll_->sizeHint().height();
  const int bottomBand = line + 6 + scrollHeight;
  if (laidOut_.empty()) {
    const int maxRight = width() - kRight, firstY = kMargin + line + 2;
    int x = kMargin, y = firstY;
    for (auto& item : legend_) {
      // A little over the text's width: the advance is rounded, and a
      // text drawn in a box a fraction narrower would be shortened.
      const int w = std::min(kSwatch + 6 + fm.horizontalAdvance(item.text), maxRight - kMargin);
      if (x > kMargin && x + w > maxRight) {
        x = kMargin;
        y += line;
      }
      item.box = QRect(x, y, w, line);
      x += w + kLegendGap;
    }
    // Where that leaves the plot less than two lines high, the entries
    // share the lines there is room for, each shortened to an equal width.
    const int roomLines =
        std::max(1, (height() - firstY - line / 2 - 2 - bottomBand - 2 * line) / line);
    const int lines = (y - firstY) / line + 1;
    if (lines > roomLines) {
      const int count = static_cast<int>(legend_.size());
      const int perLine = (count + roomLines - 1) / roomLines;
      const int w = (maxRight - kMargin - (perLine - 1) * kLegendGap) / perLine;
      for (int i = 0; i < count; ++i)
        legend_[static_cast<size_t>(i)].box = QRect(kMargin + (i % perLine) * (w + kLegendGap),
                                                    firstY + (i / perLine) * line, w, line);
    }
    laidOut_ = legend_;
  }
  top_ = (legend_.empty() ? kMargin + 2 : legend_.back().box.y()) + line + line / 2 + 2;

  // The y axis: as many round steps as the plot's height has room for.
  double top = 0;
  const double from = viewFromS(), to = viewToS();
  for (const auto& s : series_)
    for (const auto& v : s.samples)
      if (!v.lost && v.atS >= from && v.atS <= to)
        top = std::max(top, static_cast<double>(v.rttMs));
  const int plotHeight = height() - top_ - bottomBand;
  const chart_axis::Scale scale =
      chart_axis::fitted(top, std::clamp(plotHeight / (line + 4), 1, 6));
  if (scale.step != scale_.step || scale.steps != scale_.steps || yLabels_.empty()) {
    scale_ = scale;
    yLabels_.clear();
    int widest = 0;
    for (int q = 0; q <= scale_.steps; ++q) {
      yLabels_.push_back(chart_axis::msLabel(scale_.step * q, scale_.step));
      widest = std::max(widest, fm.horizontalAdvance(yLabels_.back()));
    }
    left_ = std::max(kMinLeft, widest + kMargin + 6);
  }
  plot_ = QRectF(left_, top_, std::max(1, width() - left_ - kRight),
                 std::max(1, height() - top_ - bottomBand));
  const QRect bar(0, height() - scrollHeight, width(), scrollHeight);
  if (scroll_->geometry() != bar) scroll_->setGeometry(bar);
}

QRect WatchChart::timeLabelsRect() const {
  const QRect a = plotArea().toAlignedRect();
  return QRect(0, a.bottom() + 1, width(), height() - scroll_->height() - a.bottom() - 1);
}

double WatchChart::xOf(double atS) const {
  const QRectF a = plotArea();
  return a.left() + (atS - viewFromS()) / spanS_ * a.width();
}

double WatchChart::atOf(double x) const {
  const QRectF a = plotArea();
  return viewFromS() + (x - a.left()) / a.width() * spanS_;
}

int64_t WatchChart::columnOf(double atS) const {
  return static_cast<int64_t>(std::floor(atS * plotArea().width() / spanS_));
}

// The view's last column is the plot's last pixel, the others to its left.
int WatchChart::pixelOf(int64_t column) const {
  const QRectF a = plotArea();
  return static_cast<int>(a.left() + a.width()) - 1 - static_cast<int>(rightColumn_ - column);
}

int WatchChart::columnX(double atS) const { return pixelOf(columnOf(atS)); }

int WatchChart::yOf(double rttMs) const {
  const QRectF a = plotArea();
  return static_cast<int>(
      std::lround(a.bottom() - std::min(1.0, rttMs / scale_.top()) * a.height()));
}

QRect WatchChart::columnsRect(int64_t from, int64_t to) const {
  const QRect a = plotArea().toAlignedRect();
  const int left = std::max(a.left(), pixelOf(from)), right = pixelOf(to);
  return QRect(QPoint(left - kMarkReach, a.top() - kMarkReach),
               QPoint(right + kMarkReach, a.bottom() + kMarkReach));
}

void WatchChart::updateChanged(const std::vector<Series>& drawn, bool sameFrame) {
  const int64_t right = columnOf(viewToS());
  const bool sameColumns = sameFrame && right == rightColumn_;
  rightColumn_ = right;
  const QRect oldHover = hoverRect();
  if (!series_.empty() && hover_ >= 0 && !drawn.empty()) {
    // The hovered sample keeps its place as the oldest ones leave.
    const double at = drawn[0].samples[static_cast<size_t>(hover_)].atS;
    const auto& s = series_[0].samples;
    const auto it = std::lower_bound(s.begin(), s.end(), at,
                                     [](const net::WatchSample& v, double t) { return v.atS < t; });
    hover_ = it != s.end() && it->atS == at ? static_cast<int>(it - s.begin()) : -1;
  } else {
    hover_ = -1;
  }
  if (!sameFrame) {
    update();
    return;
  }
  const QRect wholePlot =
      plotArea().toAlignedRect().adjusted(-kMarkReach, -kMarkReach, kMarkReach, kMarkReach);
  if (!sameColumns) {
    update(wholePlot);
    update(timeLabelsRect());
    return;
  }
  auto same = [](const net::WatchSample& a, const net::WatchSample& b) {
    return a.atS == b.atS && a.rttMs == b.rttMs && a.lost == b.lost;
  };
  QRegion changed;
  for (size_t k = 0; k < series_.size(); ++k) {
    const auto& was = drawn[k].samples;
    const auto& now = series_[k].samples;
    // The samples drawn, less some of the oldest, and then the newest ones:
    // as a watch goes on, only their columns change.
    size_t dropped = 0;
    if (!now.empty())
      while (dropped < was.size() && was[dropped].atS < now.front().atS) ++dropped;
    const size_t kept = was.size() - dropped;
    bool slid = kept <= now.size();
    for (size_t i = 0; slid && i < kept; ++i) slid = same(was[dropped + i], now[i]);
    if (!slid) {
      update(wholePlot);
      return;
    }
    // A line joins each column to its neighbours: the columns beside a
    // changed one are drawn again too.
    if (dropped > 0)
      changed += columnsRect(columnOf(was.front().atS) - 1, columnOf(was[dropped - 1].atS) + 1);
    // While the axis fills, the view's right edge is well past the newest
    // sample: only up to the newest column changes.
    if (now.size() > kept)
      changed +=
          columnsRect(columnOf(now[kept].atS) - 1, std::min(right, columnOf(now.back().atS) + 1));
  }
  for (const QRect& r : changed) update(r);
  if (hoverRect() != oldHover) {
    update(oldHover);
    update(hoverRect());
  }
}

void WatchChart::setView(double fromS, bool follow) {
  const double maxFrom = followedToS() - spanS_;
  fromS_ = std::clamp(fromS, 0.0, maxFrom);
  following_ = follow || fromS_ >= maxFrom;
  refresh();
  update();
}

void WatchChart::zoomAround(int steps, double atS) {
  std::vector<double> spans = {10,   30,   60,        120,       300,       600,
                               1800, 3600, 3 * 3600., 6 * 3600., 12 * 3600, 86400};
  // Out as far as the span that holds the whole watch, and no further.
  const double whole = std::max(kSpanS, nowS_);
  while (spans.back() < whole) spans.push_back(2 * spans.back());
  while (spans.size() > 1 && spans[spans.size() - 2] >= whole) spans.pop_back();
  const auto at = std::lower_bound(spans.begin(), spans.end(), spanS_ - 1e-9);
  const long index = std::clamp(static_cast<long>(at - spans.begin()) - steps, 0L,
                                static_cast<long>(spans.size()) - 1);
  const double span = spans[static_cast<size_t>(index)];
  if (span == spanS_) return;
  const double share = (atS - viewFromS()) / spanS_;
  const bool follow = following_;
  spanS_ = span;
  hover_ = -1;
  setView(atS - share * span, follow);
}

void WatchChart::zoom(int steps) { zoomAround(steps, viewFromS() + spanS_ / 2); }

void WatchChart::panBy(double seconds) { setView(viewFromS() + seconds, false); }

void WatchChart::syncScrollBar() {
  const QSignalBlocker quiet(scroll_);
  const int last = static_cast<int>(std::lround(followedToS() - spanS_));
  const int page = static_cast<int>(spanS_);
  if (scroll_->maximum() != last) scroll_->setRange(0, last);
  if (scroll_->pageStep() != page) {
    scroll_->setPageStep(page);
    scroll_->setSingleStep(std::max(1, page / 10));
  }
  const int value = following_ ? last : static_cast<int>(std::lround(fromS_));
  if (scroll_->value() != value) scroll_->setValue(value);
  scroll_->setEnabled(last > 0);
}

void WatchChart::pickPeriod(double fromS, double toS) {
  if (toS < fromS) std::swap(fromS, toS);
  fromS = std::max(0.0, fromS);
  toS = std::min(toS, nowS_);
  dragFromS_.reset();
  dragToS_.reset();
  if (!(toS > fromS)) {
    update();
    return;
  }
  picked_ = std::make_pair(fromS, toS);
  describe();
  update();
  emit periodPicked(fromS, toS);
}

void WatchChart::clearPeriod() {
  picked_.reset();
  dragFromS_.reset();
  dragToS_.reset();
  describe();
  update();
  emit periodCleared();
}

void WatchChart::describe() {
  const QString text = summary();
  if (accessibleDescription() != text) setAccessibleDescription(text);
}

void WatchChart::resizeEvent(QResizeEvent*) {
  yLabels_.clear();
  legendKey_.clear();
  layOut();
  // The columns are a pixel wide: a new width gives them a new span.
  rightColumn_ = columnOf(viewToS());
}

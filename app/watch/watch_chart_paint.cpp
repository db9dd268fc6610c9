// What the watch chart shows and says: its title, legend, axes, lines and
// marks, and the summary screen readers are given.
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <ctime>

#include "app/watch/watch_chart.h"
#include "app/watch/watch_chart_geometry.h"

using namespace watch_chart;

namespace {

// One decimal: 12.34 reads "12.3 ms".
QString msText(double v) { return QString::number(v, 'f', 1) + " ms"; }

// Blends channel by channel in a straight line: a share of 0 gives `a`, 1 gives `b`, and 0.3 from
// white to black a light grey. The result is opaque, since alpha is not passed on.
QColor mixed(const QColor& a, const QColor& b, double share) {
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
}

// Takes the largest unit that divides the span evenly, so that no fraction has to be shown: 7200
// reads "last 2 hours", 5400 is no whole number of hours and reads "last 90 minutes", and 90 reads
// "last 90 seconds".
QString spanWords(double spanS) {
  if (spanS >= 3600 && std::fmod(spanS, 3600) == 0) {
    const int h = static_cast<int>(spanS / 3600);
    return h == 1 ? QStringLiteral("last hour") : QString("last %1 hours").arg(h);
  }
  if (spanS >= 60 && std::fmod(spanS, 60) == 0) {
    const int m = static_cast<int>(spanS / 60);
    return m == 1 ? QStringLiteral("last minute") : QString("last %1 minutes").arg(m);
  }
  return QString("last %1 seconds").arg(spanS);
}

}  // namespace

// Rows count from 0 and hops from 1, hence the added one. A single series gives its own name; rows
// 1, 3 and 5 give "Round-trip times: hops 2, 4 and 6".
QString WatchChart::title() const {
  QString t = QStringLiteral("Round-trip times");
  if (series_.size() == 1) return t + ": " + series_[0].name;
  if (series_.empty()) return t;
  t += ": hops ";
  for (size_t i = 0; i < series_.size(); ++i) {
    if (i > 0) t += i + 1 == series_.size() ? " and " : ", ";
    t += QString::number(series_[i].row + 1);
  }
  return t;
}

QStringList WatchChart::legend() const {
  QStringList l;
  for (const auto& item : legend_) l << item.text;
  return l;
}

// The samples summary() works on, from the first series alone. A picked period is asked of the
// source, so it need not lie within the samples the chart holds; otherwise the held samples inside
// the view count, both ends included.
std::vector<net::WatchSample> WatchChart::summarized() const {
  if (series_.empty()) return {};
  if (picked_ && source_) return source_->samples(series_[0].row, picked_->first, picked_->second);
  std::vector<net::WatchSample> in;
  const double from = viewFromS(), to = viewToS();
  for (const auto& s : series_[0].samples)
    if (s.atS >= from && s.atS <= to) in.push_back(s);
  return in;
}

QString WatchChart::summary() const {
  const std::vector<net::WatchSample> samples = summarized();
  // A picked period without samples still gets its sentence, ending in "0 of 0 probes lost"; only
  // an unpicked view without samples has nothing to say.
  if (series_.empty() || (samples.empty() && !picked_)) return QStringLiteral("No probes yet.");
  double lo = 0, hi = 0, sum = 0;
  int answered = 0, lost = 0;
  for (const auto& s : samples) {
    if (s.lost) {
      ++lost;
      continue;
    }
    const double v = s.rttMs;
    // The first answer sets both ends, so that the zeros they start from never pass for a measured
    // time.
    lo = answered == 0 ? v : std::min(lo, v);
    hi = answered == 0 ? v : std::max(hi, v);
    sum += v;
    ++answered;
  }
  QString t = series_[0].name + ", ";
  if (picked_)
    t += chart_axis::periodText(startedAt_, picked_->first, picked_->second);
  else if (following_)
    t += spanWords(spanS_);
  else
    t += chart_axis::periodText(startedAt_, viewFromS(), viewToS());
  t += ": ";
  // With every probe lost there is no average to work out, and dividing by `answered` would divide
  // by zero; the sentence then gives the losses alone.
  if (answered > 0)
    t += "minimum " + msText(lo) + ", average " + msText(sum / answered) + ", maximum " +
         msText(hi) + ", ";
  t += QString::number(lost) + " of " + QString::number(samples.size()) + " probes lost.";
  return t;
}

// `hover_` is an index into the first series' samples, negative when nothing is hovered. It has to
// stay below the sample count, as only the negative case is checked here.
std::optional<net::WatchSample> WatchChart::hovered() const {
  if (hover_ < 0 || series_.empty()) return std::nullopt;
  return series_[0].samples[static_cast<size_t>(hover_)];
}

// A negative index gives an empty text, which hoverText() relies on when no sample is near. The
// hop is named only when several series are shown, because the index always refers to the first of
// them.
QString WatchChart::sampleText(int index) const {
  if (index < 0 || series_.empty()) return {};
  const auto& s = series_[0].samples[static_cast<size_t>(index)];
  QString t = chart_axis::clockTime(startedAt_, s.atS) + "  ";
  if (series_.size() > 1) t += "Hop " + QString::number(series_[0].row + 1) + ": ";
  return t + (s.lost ? QStringLiteral("lost") : msText(s.rttMs));
}

QString WatchChart::hoverText(int x) const {
  QString t = sampleText(nearestSample(x));
  // Each event drawn less than `kMarkReach` pixels from the pointer adds a line. The line break is
  // left out while the text is empty, so an event without a sample does not begin with a blank
  // line.
  for (const auto& e : events_)
    if (std::abs(xOf(e.atS) - x) < kMarkReach) t += (t.isEmpty() ? "" : "\n") + e.text;
  return t;
}

QColor WatchChart::seriesColour(size_t index) const {
  // Hues apart from each other and from the loss marks' red, dark enough
  // on a light base and light enough on a dark one.
  static const QColor kOthers[] = {{230, 159, 0}, {0, 158, 115}, {204, 121, 167}};
  // The first series follows the theme's highlight and the others go through the three fixed
  // colours in turn, so index 4 has the same colour as index 1.
  return index == 0 ? palette().color(QPalette::Highlight) : kOthers[(index - 1) % 3];
}

// Between the base and the text: it shows on light and dark themes alike,
// and never as strongly as the lines.
QColor WatchChart::gridColour() const {
  return mixed(palette().color(QPalette::Base), palette().color(QPalette::Text), 0.3);
}

// The square around the hovered sample, empty when there is none. Its side is odd, so its centre
// is exactly the sample's pixel, and paintEvent() takes the ring's position from there.
QRect WatchChart::hoverRect() const {
  if (hover_ < 0 || series_.empty()) return {};
  const auto& s = series_[0].samples[static_cast<size_t>(hover_)];
  const int x = pixelOf(columnOf(s.atS));
  // A lost probe has no time to give it a height, so it is placed on the bottom edge, where the
  // loss marks stand.
  const int y = s.lost ? static_cast<int>(plotArea().bottom()) : yOf(s.rttMs);
  return QRect(x - kMarkReach, y - kMarkReach, 2 * kMarkReach + 1, 2 * kMarkReach + 1);
}

// Paints from back to front: base, header, picked band, axes, event lines, series, hover ring,
// focus frame. Each step covers what came before it, so changing the order changes what stays
// visible.
void WatchChart::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect dirty = event->rect();
  const QPalette& pal = palette();
  p.fillRect(dirty, pal.color(QPalette::Base));
  const QRectF a = plotArea();
  const QColor text = pal.color(QPalette::Text);
  p.setFont(font());
  // The header lies above `top_`, so an update confined to the plot, such as a new sample, skips
  // its text work.
  if (dirty.top() < top_) drawHeader(p);

  // The picked period, or the one being picked, behind the lines.
  const auto band =
      dragFromS_ && dragToS_ ? std::make_optional(std::make_pair(*dragFromS_, *dragToS_)) : picked_;
  if (band) {
    QColor fill = pal.color(QPalette::Highlight);
    fill.setAlpha(48);
    // A drag can run to the left, so the ends are put in order first. Clamping then keeps the band
    // inside the plot when part of the period is out of view.
    const double x1 =
        std::clamp<double>(columnX(std::min(band->first, band->second)), a.left(), a.right());
    const double x2 =
        std::clamp<double>(columnX(std::max(band->first, band->second)), a.left(), a.right());
    // The added pixel takes in the last column: ends at 100 and 120 fill 21 pixels. The lower
    // bound keeps a band visible even if its ends coincide.
    p.fillRect(QRectF(x1, a.top(), std::max(1.0, x2 - x1 + 1), a.height()), fill);
  }
  // Drawn before the clip is set, because the axis labels lie outside the plot and would be cut
  // off by it.
  drawAxes(p, dirty);

  // One pixel wider than the plot on each side, so that lines running along its edge keep their
  // full width.
  p.setClipRect(a.adjusted(-1, -1, 1, 1));
  QPen eventPen(mixed(pal.color(QPalette::Base), text, 0.7), 1, Qt::DashLine);
  eventPen.setCosmetic(true);
  p.setPen(eventPen);
  for (const auto& e : events_) {
    const int x = columnX(e.atS);
    if (x >= dirty.left() - 1 && x <= dirty.right() + 1)
      p.drawLine(QPointF(x, a.top()), QPointF(x, a.bottom()));
  }
  // The oldest and the newest columns change together: each is drawn apart.
  // The first hop is drawn last, on top.
  for (const QRect& part : event->region())
    if (part.intersects(
            a.toAlignedRect().adjusted(-kMarkReach, -kMarkReach, kMarkReach, kMarkReach)))
      for (size_t i = series_.size(); i-- > 0;) drawSeries(p, series_[i], seriesColour(i), part);
  if (hover_ >= 0) {
    const auto& s = series_[0].samples[static_cast<size_t>(hover_)];
    const QRect ring = hoverRect();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(text, 1));
    p.setBrush(s.lost ? kLossMark : seriesColour(0));
    p.drawEllipse(QPointF(ring.center()), 4, 4);
    p.setRenderHint(QPainter::Antialiasing, false);
  }
  // The focus frame goes round the whole widget, so the plot's clip has to go first.
  p.setClipping(false);
  if (hasFocus()) {
    p.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // An outline drawn with a one pixel pen reaches one pixel past the rectangle's width and
    // height; without the trim its right and bottom sides would fall outside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void WatchChart::drawHeader(QPainter& p) const {
  const QFontMetrics fm(font());
  QFont bold = font();
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(palette().color(QPalette::Text));
  const int room = width() - kMargin - kRight;
  p.drawText(QRect(kMargin, kMargin, room, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(bold).elidedText(title(), Qt::ElideRight, room));
  p.setFont(font());
  for (const auto& item : legend_) {
    const QRect& b = item.box;
    const int mid = b.center().y();
    const QRect swatch(b.left(), b.top(), kSwatch, b.height());
    // A kind of zero or more is the index of a series, whose colour the swatch takes from
    // seriesColour() just as the line does. The remaining kinds are marks, told apart one by one.
    if (item.kind >= 0) {
      p.setPen(QPen(seriesColour(static_cast<size_t>(item.kind)), 2));
      p.drawLine(swatch.left(), mid, swatch.right(), mid);
    } else if (item.kind == kLostMark) {
      p.setPen(QPen(kLossMark, 2));
      // Eight pixels high, the same as the marks drawSeries() puts at the foot of the plot.
      p.drawLine(swatch.center().x(), b.bottom() - 2, swatch.center().x(), b.bottom() - 10);
    } else if (item.kind == kEventMark) {
      p.setPen(QPen(mixed(palette().color(QPalette::Base), palette().color(QPalette::Text), 0.7), 1,
                    Qt::DashLine));
      p.drawLine(swatch.center().x(), b.top() + 2, swatch.center().x(), b.bottom() - 2);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(kLossMark);
      const QPoint c = swatch.center();
      const QPoint tri[] = {{c.x(), c.y() - 5}, {c.x() - 5, c.y() + 4}, {c.x() + 5, c.y() + 4}};
      p.drawPolygon(tri, 3);
      p.setBrush(Qt::NoBrush);
    }
    p.setPen(palette().color(QPalette::Text));
    const QRect label(b.left() + kSwatch + 4, b.top(), b.width() - kSwatch - 4, b.height());
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(item.text, Qt::ElideRight, label.width()));
  }
}

// One label for each scale step, from the bottom up, the zeroth included, so `yLabels_` needs
// `steps + 1` entries. With 4 steps, label 1 sits a quarter of the way up. Each box is centred on
// its grid line and ends 6 pixels short of the axis.
std::vector<WatchChart::TextBox> WatchChart::valueLabels() const {
  const QRectF a = plotArea();
  const int line = QFontMetrics(font()).height();
  std::vector<TextBox> out;
  for (int q = 0; q <= scale_.steps; ++q) {
    const double y = a.bottom() - a.height() * q / scale_.steps;
    out.push_back({QRectF(0, y - line / 2.0, left_ - 6, line).toAlignedRect(),
                   yLabels_[static_cast<size_t>(q)]});
  }
  return out;
}

std::vector<WatchChart::TimeTick> WatchChart::timeTicks() const {
  const QRectF a = plotArea();
  const QFontMetrics fm(font());
  const double from = viewFromS(), to = viewToS();
  const int labelWidth = fm.horizontalAdvance(QStringLiteral("00:00:00"));
  // Plot width over span is pixels per second: 600 pixels for 300 seconds make 2. The label's
  // width plus 16 is the room asked for between ticks.
  const double step = chart_axis::timeStep(a.width() / spanS_, labelWidth + 16);
  // Round steps of the local clock, not of the watch's start.
  const std::time_t started = std::chrono::system_clock::to_time_t(startedAt_);
  std::tm local{};
  localtime_r(&started, &local);
  // Seconds as the local clock counts them, so that multiples of `step` fall on round local times.
  // For a watch begun at 10:00:07 with a step of 10 seconds, the first tick is at 10:00:10, which
  // is 3 seconds into the watch.
  const double startLocal = std::chrono::duration<double>(startedAt_.time_since_epoch()).count() +
                            static_cast<double>(local.tm_gmtoff);
  std::vector<TimeTick> ticks;
  // Each time is multiplied out from the counter instead of added up, so rounding errors do not
  // pile up along the axis.
  for (double k = std::ceil((startLocal + from) / step); k * step - startLocal <= to; ++k) {
    const double at = k * step - startLocal;
    const int x = columnX(at);
    if (x < a.left()) continue;
    TimeTick t{x,
               {QRect(x - labelWidth / 2 - 2, static_cast<int>(a.bottom()) + 4, labelWidth + 4,
                      fm.height()),
                {}}};
    // Clear of the value axis's labels and inside the chart.
    if (t.label.box.left() >= left_ - 4 && t.label.box.right() < width())
      t.label.text = chart_axis::timeLabel(startedAt_, at, step);
    // A tick whose label has no room is kept with an empty text: drawAxes() still draws its line,
    // and textBoxes() leaves it out.
    ticks.push_back(t);
  }
  return ticks;
}

// Takes its boxes from the same places as the painting does, so the two agree on where each text
// stands. The texts are whole here, even where drawHeader() shortens them to fit.
std::vector<WatchChart::TextBox> WatchChart::textBoxes() const {
  const int line = QFontMetrics(font()).height();
  std::vector<TextBox> out{{QRect(kMargin, kMargin, width() - kMargin - kRight, line), title()}};
  for (const auto& item : legend_) out.push_back({item.box, item.text});
  for (const auto& b : valueLabels()) out.push_back(b);
  for (const auto& t : timeTicks())
    if (!t.label.text.isEmpty()) out.push_back(t.label);
  return out;
}

// Grid and labels: the scale's round steps, and a line at each round step
// of the clock that leaves room for its label. Labels outside the part
// being drawn are not drawn at all.
void WatchChart::drawAxes(QPainter& p, const QRect& dirty) const {
  const QRectF a = plotArea();
  const QColor text = palette().color(QPalette::Text), grid = gridColour();
  const std::vector<TextBox> values = valueLabels();
  for (size_t q = 0; q < values.size(); ++q) {
    const double y = a.bottom() - a.height() * static_cast<double>(q) / scale_.steps;
    // A pen of width 0 is one pixel wide at any scale. The lowest line is solid, as the base of
    // the plot, and the others are dotted.
    p.setPen(QPen(grid, 0, q == 0 ? Qt::SolidLine : Qt::DotLine));
    p.drawLine(QPointF(a.left(), y), QPointF(a.right(), y));
    if (!dirty.intersects(values[q].box)) continue;
    p.setPen(text);
    p.drawText(values[q].box, Qt::AlignRight | Qt::AlignVCenter, values[q].text);
  }
  for (const auto& t : timeTicks()) {
    p.setPen(QPen(grid, 0, Qt::DotLine));
    p.drawLine(QPointF(t.x, a.top()), QPointF(t.x, a.bottom()));
    if (t.label.text.isEmpty() || !dirty.intersects(t.label.box)) continue;
    p.setPen(text);
    p.drawText(t.label.box, Qt::AlignHCenter | Qt::AlignTop, t.label.text);
  }
}

// Per column, the lowest and the highest value, in the order they came, so
// that the line through the columns keeps its peaks; a loss breaks it.
// Only the samples of the columns in and beside `dirty` are looked at, so
// that drawing the newest column costs the same however many there are.
void WatchChart::drawSeries(QPainter& p, const Series& series, const QColor& line,
                            const QRect& dirty) const {
  const auto& samples = series.samples;
  // Turns the dirty pixels back into columns, one column to a pixel. If the newest column, 1000,
  // is at pixel 700 and the dirty part starts at 650, drawing starts from column 948. The two
  // extra columns on each side let the line join its neighbours across the edge.
  const int lastPixel = pixelOf(rightColumn_);
  const int64_t fromColumn = rightColumn_ - (lastPixel - (dirty.left() - 2));
  const int64_t toColumn = rightColumn_ - (lastPixel - (dirty.right() + 2));
  // A binary search, which needs the samples in order of time.
  const auto from = std::partition_point(
      samples.begin(), samples.end(), [&](const auto& s) { return columnOf(s.atS) < fromColumn; });
  QPen pen(line, 1);
  pen.setCosmetic(true);
  std::vector<QPoint> run;
  std::vector<QLine> losses;
  int64_t column = 0;
  double low = 0, high = 0;
  bool lowFirst = true, inColumn = false;
  // Ends the open column by adding its extremes to the run, in the order they were reached. If
  // both fall on the same pixel, one point is enough.
  auto closeColumn = [&] {
    if (!inColumn) return;
    const int x = pixelOf(column);
    const int first = yOf(lowFirst ? low : high), second = yOf(lowFirst ? high : low);
    run.emplace_back(x, first);
    if (second != first) run.emplace_back(x, second);
    inColumn = false;
  };
  // Draws the unbroken line gathered so far and starts afresh. The open column is closed first, or
  // its points would be missing from the end; a run of one point makes no line and is dropped.
  auto closeRun = [&] {
    closeColumn();
    if (run.size() >= 2) {
      p.setPen(pen);
      p.drawPolyline(run.data(), static_cast<int>(run.size()));
    }
    run.clear();
  };
  const int bottom = static_cast<int>(plotArea().bottom());
  for (auto it = from; it != samples.end(); ++it) {
    const auto& s = *it;
    const int64_t c = columnOf(s.atS);
    if (c > toColumn) break;
    if (s.lost) {
      // The run ends before the mark is noted, so that no line joins the answers on either side of
      // a loss.
      closeRun();
      const int x = pixelOf(c);
      // Losses in one column share a mark. Comparing with the last one is enough, since the
      // columns come in order.
      if (losses.empty() || losses.back().x1() != x) losses.emplace_back(x, bottom, x, bottom - 8);
      continue;
    }
    const double v = s.rttMs;
    if (inColumn && c == column) {
      // `lowFirst` records which extreme came last. Times of 5, 9 and 3 in one column set the high
      // at 9 and then the low at 3, so the column is drawn from 9 to 3.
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
  // The last column and run are still open when the loop ends.
  closeRun();
  if (losses.empty()) return;
  p.setPen(QPen(kLossMark, 2));
  p.drawLines(losses.data(), static_cast<int>(losses.size()));
}

// The watch chart under the pointer and the keys: hovering, zooming,
// panning and picking a period.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/watch/watch_chart.h"
#include "app/watch/watch_chart_geometry.h"

using namespace watch_chart;

// Scans the loaded samples of the first hop and gives the index of the closest one less than 6
// pixels from `x`, or -1. On a tie the earlier sample wins: with samples at 97 and 103, an `x` of
// 100 gives the one at 97.
int WatchChart::nearestSample(int x) const {
  if (series_.empty()) return -1;
  int best = -1;
  double bestDistance = 6;  // pixels
  const auto& samples = series_[0].samples;
  for (size_t i = 0; i < samples.size(); ++i) {
    const double d = std::abs(xOf(samples[i].atS) - x);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

void WatchChart::setHover(int index) {
  if (index == hover_) return;
  // Asked for on both sides of the assignment: first the place the ring leaves, then the place it
  // moves to.
  update(hoverRect());
  hover_ = index;
  update(hoverRect());
}

namespace {

// The index of the first sample after `atS` (by > 0) or the last before it
// (by < 0) that `fits`; -1: none.
template <class Fits>
int neighbour(const std::vector<net::WatchSample>& samples, int by, Fits fits) {
  const int n = static_cast<int>(samples.size());
  for (int k = 0; k < n; ++k) {
    // Going back, the walk starts at the newest: with five samples, k = 0 looks at index 4.
    const int i = by > 0 ? k : n - 1 - k;
    if (fits(samples[static_cast<size_t>(i)])) return i;
  }
  return -1;
}

}  // namespace

// A `by` of 0 keeps a hover that exists and otherwise picks the last sample in view, which gives
// Shift marking its starting point.
void WatchChart::stepHover(int by) {
  if (series_.empty() || series_[0].samples.empty()) return;
  const auto& samples = series_[0].samples;
  const auto inView = [&](const net::WatchSample& v) {
    return v.atS >= viewFromS() && v.atS <= viewToS();
  };
  if (hover_ < 0) {
    // From nowhere: the first sample in view going right, else the last.
    setHover(neighbour(samples, by > 0 ? 1 : -1, inView));
    return;
  }
  const int next = hover_ + by;
  if (by == 0 || (next >= 0 && next < static_cast<int>(samples.size()) &&
                  inView(samples[static_cast<size_t>(next)]))) {
    setHover(next);
    return;
  }
  // Past the view's edge, where the samples loaded may end: the source
  // gives the neighbour, and the view comes along to it.
  const double at = samples[static_cast<size_t>(hover_)].atS;
  // Looks one view's span past the current sample; across a longer gap nothing is found and the
  // hover stays.
  const auto around =
      source_->samples(series_[0].row, by < 0 ? at - spanS_ : at, by < 0 ? at : at + spanS_);
  // The comparisons are strict because the stretch asked for starts or ends at the current sample
  // itself.
  const int found = neighbour(
      around, by, [&](const net::WatchSample& v) { return by < 0 ? v.atS < at : v.atS > at; });
  if (found < 0) return;
  const double to = around[static_cast<size_t>(found)].atS;
  // Puts the new sample a tenth of the span inside the edge: with 300 s in view and a sample at
  // 1000 s, the view starts at 970 going left and at 730 going right.
  setView(by < 0 ? to - spanS_ / 10 : to + spanS_ / 10 - spanS_, false);
  // `found` indexes `around`, not the series, so the sample is looked up again by its time; the
  // binary search needs samples in time order.
  const auto& moved = series_[0].samples;
  const auto it = std::lower_bound(moved.begin(), moved.end(), to,
                                   [](const net::WatchSample& v, double t) { return v.atS < t; });
  setHover(it != moved.end() && it->atS == to ? static_cast<int>(it - moved.begin()) : -1);
}

void WatchChart::jumpHover(bool toEnd) {
  // The view moves before the samples are read, so that the index belongs to what is then loaded.
  if (toEnd)
    setView(0, true);
  else
    setView(0, false);
  if (series_.empty() || series_[0].samples.empty()) return;
  const auto& samples = series_[0].samples;
  int index = toEnd ? static_cast<int>(samples.size()) - 1 : 0;
  // The line reaches a little before the view; the hover stays inside it.
  while (!toEnd && index + 1 < static_cast<int>(samples.size()) &&
         samples[static_cast<size_t>(index)].atS < viewFromS())
    ++index;
  setHover(index);
}

void WatchChart::keyPressEvent(QKeyEvent* event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  // The first marked step fixes the period's start and later ones move only its end: from 12 s,
  // two steps right over samples a second apart mark 12 to 14.
  const auto marking = [&](int by) {
    if (!hovered()) stepHover(0);
    if (!dragFromS_ && hovered()) dragFromS_ = hovered()->atS;
    stepHover(by);
    if (hovered()) dragToS_ = hovered()->atS;
    update(plotArea().toAlignedRect());
  };
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const int by = event->key() == Qt::Key_Left ? -1 : 1;
      if (shift)
        marking(by);
      else
        stepHover(by);
      showHoverTip();
      break;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
      jumpHover(event->key() == Qt::Key_End);
      showHoverTip();
      break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      zoom(1);
      break;
    case Qt::Key_Minus:
      zoom(-1);
      break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      panBy((event->key() == Qt::Key_PageUp ? -0.5 : 0.5) * spanS_);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Without both ends of a marked period, the key is left to the base class.
      if (!dragFromS_ || !dragToS_) return QWidget::keyPressEvent(event);
      pickPeriod(*dragFromS_, *dragToS_);
      break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      clearPeriod();
      break;
    case Qt::Key_Escape:
      // Only a period being marked; otherwise the key is the window's.
      if (!dragFromS_) return QWidget::keyPressEvent(event);
      dragFromS_.reset();
      dragToS_.reset();
      update(plotArea().toAlignedRect());
      break;
    default:
      return QWidget::keyPressEvent(event);
  }
  event->accept();
}

void WatchChart::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const double x = event->position().x();
  if (event->modifiers() & Qt::ShiftModifier) {
    panFromX_ = x;
    panFromViewS_ = viewFromS();
    setCursor(Qt::ClosedHandCursor);
  } else if (plotArea().contains(event->position())) {
    // Both ends start at the same time, so a press without movement has no width.
    dragFromS_ = dragToS_ = std::clamp(atOf(x), 0.0, nowS_);
  }
}

void WatchChart::mouseMoveEvent(QMouseEvent* event) {
  const double fx = event->position().x();
  const int x = static_cast<int>(fx);
  if (panFromX_) {
    // The target is reckoned from the press, so moves don't add up: with 300 s over 600 pixels, 60
    // pixels right of a press at view start 400 aims at 370, and a view already at 380 pans by
    // -10.
    panBy(panFromViewS_ - (fx - *panFromX_) / plotArea().width() * spanS_ - viewFromS());
    return;
  }
  // The keys set `dragFromS_` too; without the button check, merely moving the pointer would
  // change their period.
  if (dragFromS_ && (event->buttons() & Qt::LeftButton)) {
    dragToS_ = std::clamp(atOf(fx), 0.0, nowS_);
    update(plotArea().toAlignedRect());
  }
  const int i = nearestSample(x);
  setHover(i);
  const QString tip = hoverText(x);
  if (!tip.isEmpty())
    QToolTip::showText(event->globalPosition().toPoint(), tip, this);
  else
    QToolTip::hideText();
}

void WatchChart::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  if (panFromX_) {
    panFromX_.reset();
    unsetCursor();
    return;
  }
  if (!dragFromS_ || !dragToS_) return;
  // Measured in pixels, so the click threshold is the same at every zoom, and a drag to the left
  // counts as well.
  const double widthPx = std::abs(xOf(*dragToS_) - xOf(*dragFromS_));
  if (widthPx >= kMinDragPx) {
    pickPeriod(*dragFromS_, *dragToS_);
  } else {
    dragFromS_.reset();
    dragToS_.reset();
    update(plotArea().toAlignedRect());
  }
}

void WatchChart::wheelEvent(QWheelEvent* event) {
  const int notches = event->angleDelta().y() / 120;
  if (notches == 0) return QWidget::wheelEvent(event);
  // Unlike the keys, the wheel zooms around the time under the pointer.
  zoomAround(notches, atOf(event->position().x()));
  event->accept();
}

void WatchChart::showHoverTip() {
  const QString text = sampleText(hover_);
  if (text.isEmpty()) return QToolTip::hideText();
  const QRect ring = hoverRect();
  QToolTip::showText(mapToGlobal(QPoint(ring.center().x(), ring.top())), text, this, ring);
}

// Keys and pointer share one hover, so leaving also drops one the keys had set.
void WatchChart::leaveEvent(QEvent*) { setHover(-1); }

// The watch chart's measures and marks, shared by its drawing and its
// handling of the pointer.
#pragma once

#include <QColor>

namespace watch_chart {

constexpr int kRight = 12, kMargin = 6, kMinLeft = 56;
constexpr int kSwatch = 16, kLegendGap = 14;
// How far past its column or the plot a sample's drawing may reach: the
// loss mark's width, the hover ring's radius and its pen.
constexpr int kMarkReach = 6;
// Legend entries that are not a hop's line.
constexpr int kLostMark = -1, kEventMark = -2, kLossStartMark = -3;
// A drag shorter than this is a click, not a period.
constexpr int kMinDragPx = 4;
const QColor kLossMark(214, 39, 40);

}  // namespace watch_chart

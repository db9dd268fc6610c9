// How the watch chart's axes are numbered: round steps of 1, 2 or 5 times
// a power of ten for the round-trip times, written as plain numbers with
// their unit, and steps of the clock for the time.
#pragma once

#include <QString>
#include <chrono>

namespace chart_axis {

struct Scale {
  double step = 0.25;  // milliseconds between two labels
  int steps = 4;       // labels above zero
  double top() const { return step * steps; }
};

// The lowest scale of at most `maxSteps` round steps with a little room
// above `maxMs`, so that the highest value does not sit on the frame.
Scale fitted(double maxMs, int maxSteps);

// `ms` as a plain number with as many decimals as `step` needs, and "ms".
QString msLabel(double ms, double step);

// Seconds between two time labels: the shortest clock step that leaves
// `minPixels` between labels at `pixelsPerSecond`.
double timeStep(double pixelsPerSecond, double minPixels);

// The wall time `atS` seconds after `start`, as HH:MM:SS.
QString clockTime(std::chrono::system_clock::time_point start, double atS);
// What a time label shows: seconds only where the step needs them.
QString timeLabel(std::chrono::system_clock::time_point start, double atS, double stepS);
// A stretch of the watch as the range label shows it: "20:41:00–20:46:00".
QString periodText(std::chrono::system_clock::time_point start, double fromS, double toS);

}  // namespace chart_axis

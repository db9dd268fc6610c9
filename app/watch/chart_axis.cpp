/*
 * Chooses the steps and writes the labels for the watch chart's two axes. For the time in
 * milliseconds, fitted() picks a round step and msLabel() takes its decimals from that step; for
 * the clock, timeStep() picks the spacing and timeLabel() cuts its text to suit.
 */
#include "app/watch/chart_axis.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace chart_axis {

namespace {

// Enough to keep a sample on the top line from being hidden by the frame,
// little enough to keep the scale close to the data.
constexpr double kHeadroom = 1.05;

// Needs raw above zero, for the logarithm. The small slack keeps a value that rounding left just
// over a round step from jumping to the next.
double roundStepAbove(double raw) {
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double k : {1.0, 2.0, 5.0})
    if (k * power >= raw * (1 - 1e-9)) return k * power;
  return 10 * power;
}

}  // namespace

Scale fitted(double maxMs, int maxSteps) {
  maxSteps = std::max(1, maxSteps);
  const double wanted = maxMs > 0 && std::isfinite(maxMs) ? maxMs * kHeadroom : 1;
  // For 42 ms and 4 steps: 44.1 wanted, 11.025 a step, rounded up to 20, so three steps and a top
  // of 60.
  const double step = roundStepAbove(wanted / maxSteps);
  const int steps = std::max(1, static_cast<int>(std::ceil(wanted / step - 1e-9)));
  return {step, std::min(steps, maxSteps)};
}

QString msLabel(double ms, double step) {
  // A step of 0.5 gives one decimal, 20 gives none.
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  return QString::number(ms, 'f', decimals) + QStringLiteral(" ms");
}

double timeStep(double pixelsPerSecond, double minPixels) {
  static constexpr double kSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                      600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
  for (double s : kSteps)
    if (s * pixelsPerSecond >= minPixels) return s;
  // Past the table, whole days.
  return kSteps[std::size(kSteps) - 1] * std::ceil(minPixels / (86400 * pixelsPerSecond));
}

QString clockTime(std::chrono::system_clock::time_point start, double atS) {
  const auto at = start + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                              std::chrono::duration<double>(atS));
  const std::time_t secs = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&secs, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  return QString::fromLatin1(buf);
}

QString timeLabel(std::chrono::system_clock::time_point start, double atS, double stepS) {
  const QString t = clockTime(start, atS);
  return stepS >= 60 ? t.left(5) : t;
}

QString periodText(std::chrono::system_clock::time_point start, double fromS, double toS) {
  return clockTime(start, fromS) + QChar(0x2013) + clockTime(start, toS);
}

}  // namespace chart_axis

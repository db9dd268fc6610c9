// The chart's axes: round, fitted steps written as plain numbers, and clock
// steps that leave room for their labels.
#include "app/watch/chart_axis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

bool isRoundStep(double step) {
  // The 1e-9 keeps a power of ten whose logarithm comes out a hair low in its own decade, where
  // its mantissa is 1 and not 10; 0.2 gives 0.2 / 0.1 = 2.
  const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  for (double k : {1.0, 2.0, 5.0})
    if (std::abs(mantissa - k) < 1e-6) return true;
  return false;
}

TEST(ChartScale, FitsTheDataInRoundSteps) {
  const struct {
    double maxMs;
    double step, top;
  } cases[] = {{0.05, 0.01, 0.06}, {0.3, 0.1, 0.4},    {4, 1, 5},
               {12.25, 5, 15},     {57.7, 20, 80},     {95, 20, 100},
               {260, 50, 300},     {5000, 1000, 6000}, {0, 0.2, 1}};
  for (const auto& c : cases) {
    // The top must lie strictly above the data, so 4 needs 5. 57.7 takes steps of 20 although six
    // steps of 10 would reach 60.
    const chart_axis::Scale s = chart_axis::fitted(c.maxMs, 6);
    EXPECT_NEAR(s.step, c.step, c.step * 1e-9) << c.maxMs;
    EXPECT_NEAR(s.top(), c.top, c.top * 1e-9) << c.maxMs;
  }
}

TEST(ChartScale, NeverFarAboveTheDataNorBelowIt) {
  // Every value from 0.05 ms to 5 s, with the room the plot's height gives.
  for (int maxSteps : {2, 4, 6})
    for (int i = 0; i <= 400; ++i) {
      // Eighty values to the decade, each about 3 % above the last.
      const double ms = 0.05 * std::pow(10.0, i / 80.0);
      const chart_axis::Scale s = chart_axis::fitted(ms, maxSteps);
      SCOPED_TRACE(testing::Message() << ms << " ms in " << maxSteps << " steps");
      EXPECT_TRUE(isRoundStep(s.step)) << s.step;
      EXPECT_LE(s.steps, maxSteps);
      EXPECT_GT(s.top(), ms);
      // Fewer steps cannot keep this bound: with two, the lowest round top above 1.1 is 2, some
      // 1.8 times the value.
      if (maxSteps == 6) {
        EXPECT_LT(s.top(), 1.5 * ms);
      }
    }
}

TEST(ChartScale, LabelsArePlainNumbersWithTheirUnit) {
  const struct {
    double ms, step;
    const char* text;
  } cases[] = {{0, 0.01, "0.00 ms"},    {0.05, 0.01, "0.05 ms"}, {0.6, 0.2, "0.6 ms"},
               {2.5, 0.5, "2.5 ms"},    {15, 5, "15 ms"},        {750, 50, "750 ms"},
               {5000, 1000, "5000 ms"}, {6000, 2000, "6000 ms"}};
  for (const auto& c : cases) {
    const QString t = chart_axis::msLabel(c.ms, c.step);
    EXPECT_EQ(t.toStdString(), c.text);
    // The unit has no 'e', so one here would mean an exponent, as in 5e+03.
    EXPECT_FALSE(t.contains('e')) << t.toStdString();
  }
}

TEST(ChartTime, StepsLeaveRoomForTheirLabels) {
  const struct {
    double pixelsPerSecond, minPixels, step;
  } cases[] = {
      {100, 70, 1}, {1.147, 70, 120}, {3, 70, 30}, {0.01, 70, 7200}, {1e-5, 70, 86400 * 82}};
  // At 1.147 pixels a second a minute spans only 68.8 pixels, hence 120; 1e-5 needs 81.02 days,
  // hence 82.
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(chart_axis::timeStep(c.pixelsPerSecond, c.minPixels), c.step)
        << c.pixelsPerSecond;
}

TEST(ChartTime, PeriodsAndLabelsOnTheLocalClock) {
  // The C library takes up the new zone at tzset, and it then holds for the rest of the process.
  setenv("TZ", "UTC0", 1);
  tzset();
  const auto start = std::chrono::system_clock::from_time_t(1797775200);  // 14:00:00
  EXPECT_EQ(chart_axis::periodText(start, 2460, 2760).toStdString(), "14:41:00\u201314:46:00");
  // Labels 30 s apart need their seconds; labels a minute apart drop them.
  EXPECT_EQ(chart_axis::timeLabel(start, 90, 30).toStdString(), "14:01:30");
  EXPECT_EQ(chart_axis::timeLabel(start, 120, 60).toStdString(), "14:02");
}

}  // namespace

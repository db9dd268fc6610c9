// Jitter's arithmetic: mean absolute difference of consecutive answers.
#include "net/watch/watch_jitter.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

TEST(WatchJitter, AveragesConsecutiveAnswersOnly) {
  // Jitter is the sum of absolute steps over the number of pairs: 10, 14, 12 gives (4 + 2) / 2 =
  // 3. A loss forgets the answer before it, so 10, lost, 30, 31 leaves one pair with a step of 1.
  // Without pairs the result is 0.
  const struct {
    const char* name;
    std::vector<std::optional<double>> samples;  // nullopt: lost
    double jitterMs;
    int64_t pairs;
  } cases[] = {
      {"none", {}, 0, 0},
      {"one answer", {10.0}, 0, 0},
      {"steady", {10.0, 10.0, 10.0}, 0, 2},
      {"up and down count alike", {10.0, 14.0, 12.0}, 3, 2},
      {"a loss breaks the pair", {10.0, std::nullopt, 30.0, 31.0}, 1, 1},
      {"answers apart by losses only", {10.0, std::nullopt, 30.0, std::nullopt, 50.0}, 0, 0},
      {"fractions", {0.5, 0.75, 0.25}, 0.375, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    net::JitterMeter meter;
    for (const auto& s : c.samples) s ? meter.addAnswer(*s) : meter.addLoss();
    EXPECT_DOUBLE_EQ(meter.jitterMs(), c.jitterMs);
    EXPECT_EQ(meter.pairs(), c.pairs);
  }
}

}  // namespace

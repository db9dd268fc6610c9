#include "net/watch/watch_report_period.h"

#include <gtest/gtest.h>

#include "tests/net/watch/watch_engine_fixture.h"

namespace {

using namespace watchtest;

constexpr int64_t kStartEpochMs = 1797775200000;

// Ten rounds over a two-hop route, the n-th answered in n ms, the fourth
// lost at the destination.
class PeriodReportTest : public EngineTest {
 protected:
  void SetUp() override {
    startOnRoute(2);
    for (int n = 1; n <= 10; ++n) {
      toNextRound();
      const auto rs = round();
      ASSERT_EQ(rs.size(), 2u);
      answer(rs[0], n, 2);
      if (n != 4) answer(rs[1], n, 2);
    }
    toNextRound();
    clock.advance(std::chrono::seconds(5));
    engine.poll();  // the lost one's time is up
  }
  std::vector<net::WatchReportRow> rows(net::WatchPeriod p) {
    return net::periodReportRows(engine, {}, p, kStartEpochMs);
  }
};

TEST_F(PeriodReportTest, APickedPeriodHasItsOwnFiguresAndProbes) {
  // Rounds 3 to 6 (the first round, at 0 s, found the route).
  const auto picked = rows({3000, 7000});
  ASSERT_EQ(picked.size(), 2u);
  const net::WatchReportRow& destination = picked[1];
  EXPECT_EQ(destination.sent, 4);
  EXPECT_EQ(destination.received, 3);
  EXPECT_DOUBLE_EQ(destination.lossPercent, 25.0);
  EXPECT_DOUBLE_EQ(destination.avgMs, (3 + 5 + 6) / 3.0);
  EXPECT_DOUBLE_EQ(destination.bestMs, 3);
  EXPECT_DOUBLE_EQ(destination.lastMs, 6);
  ASSERT_EQ(destination.samples.size(), 4u);
  EXPECT_TRUE(destination.samples[1].lost);
  EXPECT_EQ(destination.samples[2].address, "10.0.4.2");
  for (const auto& s : destination.samples) {
    EXPECT_GE(s.epochMs, kStartEpochMs + 3000);
    EXPECT_LT(s.epochMs, kStartEpochMs + 7000);
  }
  EXPECT_TRUE(destination.minutes.empty());
}

TEST_F(PeriodReportTest, TheWholeWatchKeepsTheRunningTotalsAndEveryProbe) {
  const auto whole = rows({});
  ASSERT_EQ(whole.size(), 2u);
  EXPECT_EQ(whole[1].sent, engine.hop(2).sent());
  EXPECT_DOUBLE_EQ(whole[1].avgMs, engine.hop(2).avgMs());
  EXPECT_EQ(whole[0].samples.size(), 11u);
  EXPECT_EQ(whole[0].samples.front().epochMs, kStartEpochMs);
  EXPECT_EQ(whole[0].samples.front().address, "10.0.1.1");
}

}  // namespace

/*
 * Checks the rows a report shows for a picked period of a watch. Both fixtures drive the engine on
 * a clock the test moves, answer its probes by script, and at the end move the clock on and poll,
 * so that unanswered probes are judged lost before rows are read. The first has ten rounds small
 * enough to work out by hand; the second compares 200 random rounds with plainFigures. For the
 * whole watch, both expect the engine's running totals.
 */
#include "net/watch/watch_report_period.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>

#include "tests/net/watch/watch_engine_fixture.h"

namespace {

using namespace watchtest;

// Periods count in milliseconds from the start of the watch; the epoch time of a sample is this
// value plus its offset.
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
      // Round 4 leaves the destination's probe open, and only the poll at the end turns it into a
      // loss.
      if (n != 4) answer(rs[1], n, 2);
    }
    toNextRound();
    clock.advance(std::chrono::seconds(5));
    engine.poll();  // the lost one's time is up
  }
  std::vector<net::WatchReportRow> rows(net::WatchPeriod p) {
    return net::periodReportRows(engine, {}, {}, p, kStartEpochMs);
  }
};

TEST_F(PeriodReportTest, APickedPeriodHasItsOwnFiguresAndProbes) {
  // Rounds 3 to 6 (the first round, at 0 s, found the route).
  const auto picked = rows({3000, 7000});
  ASSERT_EQ(picked.size(), 2u);
  const net::WatchReportRow& destination = picked[1];
  // The period takes rounds 3, 4, 5 and 6 but not the one at 7 s. One of four is lost, 25 %, and
  // the average is (3 + 5 + 6) / 3, about 4.67 ms.
  EXPECT_EQ(destination.sent, 4);
  EXPECT_EQ(destination.received, 3);
  EXPECT_DOUBLE_EQ(destination.lossPercent, 25.0);
  EXPECT_DOUBLE_EQ(destination.avgMs, (3 + 5 + 6) / 3.0);
  EXPECT_DOUBLE_EQ(destination.bestMs, 3);
  EXPECT_DOUBLE_EQ(destination.lastMs, 6);
  ASSERT_EQ(destination.samples.size(), 4u);
  // The second sample is round 4, which shows that losses keep their place among the samples.
  EXPECT_TRUE(destination.samples[1].lost);
  EXPECT_EQ(destination.samples[2].address, "10.0.4.2");
  for (const auto& s : destination.samples) {
    EXPECT_GE(s.epochMs, kStartEpochMs + 3000);
    EXPECT_LT(s.epochMs, kStartEpochMs + 7000);
  }
  EXPECT_TRUE(destination.minutes.empty());
}

TEST_F(PeriodReportTest, TheWholeWatchKeepsTheRunningTotalsAndEveryProbe) {
  // A default period means the whole watch.
  const auto whole = rows({});
  ASSERT_EQ(whole.size(), 2u);
  EXPECT_EQ(whole[1].sent, engine.hop(2).sent());
  EXPECT_DOUBLE_EQ(whole[1].avgMs, engine.hop(2).avgMs());
  // The round at 0 s that found the route, plus the ten of SetUp.
  EXPECT_EQ(whole[0].samples.size(), 11u);
  EXPECT_EQ(whole[0].samples.front().epochMs, kStartEpochMs);
  EXPECT_EQ(whole[0].samples.front().address, "10.0.1.1");
}

}  // namespace

namespace {

struct Probe {
  // Not whole milliseconds, since the hops of a round leave a third of a second apart.
  double atMs;
  bool lost;
  double rttMs;
};

// The figures of one hop's probes in [from, to), worked out the plain way.
net::WatchReportRow plainFigures(const std::vector<Probe>& probes, double from, double to) {
  net::WatchReportRow f;
  std::vector<double> rtts;
  for (const Probe& p : probes) {
    if (p.atMs < from || p.atMs >= to) continue;
    ++f.sent;
    if (!p.lost) rtts.push_back(p.rttMs);
  }
  f.received = static_cast<int64_t>(rtts.size());
  // A period without probes has no loss rather than a division by zero.
  f.lossPercent =
      f.sent == 0 ? 0
                  : 100.0 * static_cast<double>(f.sent - f.received) / static_cast<double>(f.sent);
  f.hasTimes = !rtts.empty();
  if (rtts.empty()) return f;
  double sum = 0;
  for (double r : rtts) sum += r;
  f.avgMs = sum / static_cast<double>(rtts.size());
  f.bestMs = *std::min_element(rtts.begin(), rtts.end());
  f.worstMs = *std::max_element(rtts.begin(), rtts.end());
  // The probes are in sending order, so the last element is the latest answer.
  f.lastMs = rtts.back();
  double sq = 0;
  for (double r : rtts) sq += (r - f.avgMs) * (r - f.avgMs);
  f.stdevMs = rtts.size() < 2 ? 0 : std::sqrt(sq / static_cast<double>(rtts.size() - 1));
  return f;
}

// 200 rounds over three hops with uneven round trips: hop 2 holds back
// half its answers from 50 s to 100 s (the hops after it lose nothing),
// the destination loses one probe in ten from 150 s on.
class PeriodRowsTest : public EngineTest {
 protected:
  // Index 0 is hop 1; each list is in sending order.
  std::vector<Probe> probes[3];

  void SetUp() override {
    std::mt19937 random(29);
    std::uniform_int_distribution<int> rtt(10, 8000);  // in 10 µs, as kept
    std::uniform_int_distribution<int> percent(0, 99);
    startOnRoute(3);
    // startOnRoute sent the first round before the hook below was set, so its probes are entered
    // by hand at 0, 333.3 and 666.7 ms.
    for (int h = 0; h < 3; ++h) probes[h].push_back({h * 1000.0 / 3, false, 1.0});
    std::map<uint64_t, double> sentAtMs;
    // Notes when each probe leaves, because the clock may have moved on by the time the loop below
    // answers it.
    sender.outcome = [&](const net::ProbeRequest& r) {
      sentAtMs[r.id] =
          std::chrono::duration<double, std::milli>(clock.now() - engine.startedAt()).count();
      return net::SendResult::Sent;
    };
    for (int n = 1; n <= 200; ++n) {
      toNextRound();
      for (const net::ProbeRequest& r : round()) {
        const double at = sentAtMs.at(r.id);
        // The percentage is drawn only inside a loss window, so moving a window changes every
        // random number after it.
        const bool lost = (r.hop == 2 && at >= 50'000 && at < 100'000 && percent(random) < 50) ||
                          (r.hop == 3 && at >= 150'000 && percent(random) < 10);
        // Drawn for lost probes as well. Whole hundredths of a millisecond pass through the
        // history's rounding unchanged.
        const double ms = rtt(random) / 100.0;
        probes[r.hop - 1].push_back({at, lost, lost ? 0 : ms});
        if (!lost) answer(r, ms, 3);
      }
    }
    // The losses' time runs out; no round begins meanwhile.
    engine.pause();
    clock.advance(std::chrono::seconds(3));
    engine.poll();
  }
};

TEST_F(PeriodRowsTest, APeriodsFiguresAreThoseOfItsProbes) {
  // Hop 2 is rate limited when it loses answers that the hops after it do not. From 120.5 s on,
  // only the destination loses any, so the flag is off. The other periods cover no time at all,
  // the first two rounds, and an open end.
  const struct {
    net::WatchMs from, to;
    bool secondRateLimited;
  } periods[] = {
      {0, 200'500, true},      {50'500, 99'500, true}, {120'500, 200'500, false},
      {10'500, 10'500, false}, {0, 1'500, false},      {199'500, net::kWholeWatch, false},
  };
  for (const auto& p : periods) {
    const auto rows = net::periodRows(engine, {}, {}, {p.from, p.to});
    ASSERT_EQ(rows.size(), 3u);
    for (size_t h = 0; h < 3; ++h) {
      const std::string what =
          std::to_string(p.from) + ".." + std::to_string(p.to) + " hop " + std::to_string(h + 1);
      const net::WatchReportRow want =
          plainFigures(probes[h], static_cast<double>(p.from), static_cast<double>(p.to));
      // Rows come in hop order, matching the index of probes.
      const net::WatchReportRow& got = rows[h];
      EXPECT_EQ(got.sent, want.sent) << what;
      EXPECT_EQ(got.received, want.received) << what;
      EXPECT_EQ(got.hasTimes, want.hasTimes) << what;
      for (auto [g, w, name] : {std::tuple{got.lossPercent, want.lossPercent, "loss"},
                                {got.lastMs, want.lastMs, "last"},
                                {got.avgMs, want.avgMs, "avg"},
                                {got.bestMs, want.bestMs, "best"},
                                {got.worstMs, want.worstMs, "worst"},
                                {got.stdevMs, want.stdevMs, "stdev"}})
        EXPECT_NEAR(g, w, 1e-9) << what << " " << name;
    }
    EXPECT_EQ(rows[1].rateLimited, p.secondRateLimited) << p.from;
    // Loss at the destination is never put down to rate limiting, even in the periods where it
    // does lose probes.
    EXPECT_FALSE(rows[2].rateLimited) << p.from;
  }
  // The whole watch keeps the running totals.
  const auto whole = net::periodRows(engine, {}, {}, {});
  EXPECT_EQ(whole[1].sent, engine.hop(2).sent());
  EXPECT_DOUBLE_EQ(whole[1].lossPercent, engine.hop(2).lossPercent());
}

}  // namespace

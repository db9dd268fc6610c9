/*
 * Checks the history one hop keeps of its probes and the figures drawn from it for a span of time.
 * The main test feeds one seeded run of probes both into a HopHistory and into a plain vector,
 * then compares periodFigures on the first with reference on the second. The other tests fill a
 * history by hand to pin its limits: how much it keeps, times past 32 bits, rounding, and a loss
 * reported after its minute was folded.
 */
#include "net/watch/watch_history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "net/watch/watch_period.h"

namespace {

using net::HopHistory;
using net::WatchMs;

struct Probe {
  WatchMs atMs;
  bool lost;
  double rttMs;  // a whole number of 10 µs, as the history keeps it
};

// The figures worked out the plain way, from the probes themselves.
net::PeriodFigures reference(const std::vector<Probe>& probes, WatchMs from, WatchMs to) {
  net::PeriodFigures f;
  std::vector<double> rtts;
  for (const Probe& p : probes) {
    // The period is half open, so a probe at exactly `to` belongs to the next one and a period
    // with from equal to to counts nothing.
    if (p.atMs < from || p.atMs >= to) continue;
    ++f.sent;
    if (p.lost)
      ++f.lost;
    else
      rtts.push_back(p.rttMs);
  }
  f.received = static_cast<int64_t>(rtts.size());
  f.hasTimes = !rtts.empty();
  // Without an answer the times keep their defaults; sent and lost are already counted.
  if (rtts.empty()) return f;
  double sum = 0, absDiff = 0;
  f.bestMs = f.worstMs = rtts[0];
  for (size_t i = 0; i < rtts.size(); ++i) {
    sum += rtts[i];
    f.bestMs = std::min(f.bestMs, rtts[i]);
    f.worstMs = std::max(f.worstMs, rtts[i]);
    // Losses were dropped from rtts, so the answers on both sides of a loss form a pair here: 10,
    // lost, 30 adds 20.
    if (i > 0) absDiff += std::abs(rtts[i] - rtts[i - 1]);
  }
  const double n = static_cast<double>(rtts.size());
  f.avgMs = sum / n;
  f.lastMs = rtts.back();
  double sq = 0;
  for (double r : rtts) sq += (r - f.avgMs) * (r - f.avgMs);
  // n answers leave n - 1 degrees of freedom and n - 1 differences, so a single answer would
  // divide by zero; both figures are 0 then.
  f.stdevMs = rtts.size() < 2 ? 0 : std::sqrt(sq / (n - 1));
  f.jitterMs = rtts.size() < 2 ? 0 : absDiff / (n - 1);
  return f;
}

void expectSame(const net::PeriodFigures& got, const net::PeriodFigures& want,
                const std::string& what) {
  EXPECT_EQ(got.sent, want.sent) << what;
  EXPECT_EQ(got.lost, want.lost) << what;
  EXPECT_EQ(got.received, want.received) << what;
  EXPECT_EQ(got.hasTimes, want.hasTimes) << what;
  for (auto [g, w, name] : {std::tuple{got.lastMs, want.lastMs, "last"},
                            {got.avgMs, want.avgMs, "avg"},
                            {got.bestMs, want.bestMs, "best"},
                            {got.worstMs, want.worstMs, "worst"},
                            {got.stdevMs, want.stdevMs, "stdev"},
                            {got.jitterMs, want.jitterMs, "jitter"}})
    EXPECT_NEAR(g, w, 1e-6) << what << " " << name;
}

// A probe a second with uneven round trips and bursts of loss; a loss is
// judged two seconds after its probe left, after the next answers.
std::vector<Probe> feed(HopHistory& h, WatchMs seconds, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> rtt(50, 9000);  // 0.5 to 90 ms
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<Probe> probes;
  std::vector<WatchMs> pendingLosses;
  for (WatchMs s = 0; s < seconds; ++s) {
    // The offset is at most 99 ms, so times rise from probe to probe and the vector stays in time
    // order.
    const WatchMs at = s * 1000 + static_cast<WatchMs>(percent(random));
    if (percent(random) < 7) {
      probes.push_back({at, true, 0});
      pendingLosses.push_back(at);
    } else {
      const double r = rtt(random) / 100.0;
      probes.push_back({at, false, r});
      h.addAnswer(at, r, 0);
    }
    // This runs after the current answer was added, so the history gets losses out of time order.
    // A loss at 10,050 is reported by the first probe at 12,050 or later.
    while (!pendingLosses.empty() && pendingLosses.front() + 2000 <= at) {
      h.addLoss(pendingLosses.front());
      pendingLosses.erase(pendingLosses.begin());
    }
  }
  // Losses still waiting at the end go in too, so the history and the returned vector hold the
  // same probes.
  for (WatchMs at : pendingLosses) h.addLoss(at);
  return probes;
}

TEST(WatchHistory, PeriodFiguresMatchTheProbesKeptAndFolded) {
  // An hour kept one by one, two more hours folded into minutes.
  HopHistory h(60 * 60 * 1000);
  const std::vector<Probe> probes = feed(h, 3 * 3600, 7);
  ASSERT_FALSE(h.minutes().empty());
  // Losses come only seconds late and an hour is kept, so none may find its minute already folded.
  ASSERT_EQ(h.stragglers(), 0u);
  const WatchMs m = HopHistory::kMinuteMs;
  // The last probe leaves near minute 180, so samples reach back to about minute 120. Bounds in
  // the folded part lie on whole minutes, as a folded minute cannot be split. The "one instant"
  // period holds no probe, because offsets end at 99 ms.
  const struct {
    WatchMs from, to;
    const char* what;
  } periods[] = {
      {0, net::kWholeWatch, "whole watch"},
      {150 * m + 1234, 170 * m + 77, "kept samples only"},
      {10 * m, 40 * m, "folded minutes only"},
      {100 * m, 150 * m + 30'500, "folded into kept"},
      {150 * m + 500, 150 * m + 501, "one instant"},
      {50 * m, 50 * m, "empty"},
  };
  for (const auto& p : periods)
    expectSame(net::periodFigures(h, p.from, p.to), reference(probes, p.from, p.to), p.what);
  EXPECT_TRUE(net::periodFigures(h, 10 * m, 40 * m).fromMinutes);
  EXPECT_FALSE(net::periodFigures(h, 150 * m, 170 * m).fromMinutes);
}

TEST(WatchHistory, ADayOfThirtyHopsStaysInItsBound) {
  HopHistory h;
  const WatchMs seconds = 25 * 3600;  // an hour past the day: folded
  for (WatchMs s = 0; s < seconds; ++s) h.addAnswer(s * 1000, 1.0 + static_cast<double>(s % 7), 0);
  // The last probe is at 89,999 s and a sample exactly one day old is kept, so seconds 3,599 to
  // 89,999 remain: 86,401 samples.
  EXPECT_EQ(h.sampleCount(), 24 * 3600 + 1);
  EXPECT_EQ(h.minutes().size(), 60u - 1 + 1);  // the hour before, the last minute in part
  EXPECT_EQ(h.sample(0).atMs, (seconds - 1) * 1000 - HopHistory::kDayMs);
  const net::PeriodFigures whole = net::periodFigures(h, 0, net::kWholeWatch);
  EXPECT_EQ(whole.sent, static_cast<int64_t>(seconds));
  EXPECT_NEAR(whole.lastMs, 1.0 + static_cast<double>((seconds - 1) % 7), 1e-9);
  // Thirty hops share 64 MiB, which leaves about 25 bytes for each kept sample of a hop.
  EXPECT_LE(30 * h.bytesUsed(), size_t{64} << 20);
}

TEST(WatchHistory, KeepsItsTimesPastTheirThirtyTwoBits) {
  HopHistory h(10'000);
  // A multiple of 2^32 lies between the first answer and the loss. Cut to its low 32 bits, `late`
  // would read as 5.
  const WatchMs late = (WatchMs{1} << 33) + 5;  // some hundred days in
  h.addAnswer(late - 1500, 3.0, 2);
  h.addLoss(late);
  h.addAnswer(late + 20, 4.5, 1);
  ASSERT_EQ(h.sampleCount(), 3u);
  EXPECT_EQ(h.sample(0).atMs, late - 1500);
  EXPECT_EQ(h.sample(0).address, 2);
  EXPECT_TRUE(h.sample(1).lost);
  EXPECT_EQ(h.sample(2).atMs, late + 20);
  EXPECT_EQ(net::periodFigures(h, late, late + 21).sent, 2);
}

TEST(WatchHistory, RoundTripsKeepTenMicrosecondsAndTheirResponder) {
  const struct {
    double in, out;
    int address, addressOut;
  } cases[] = {{12.345, 12.35, 0, 0},
               {0.004, 0.0, 3, 3},
               {-1.0, 0.0, 40, HopHistory::kOtherAddress},
               {5e9, HopHistory::kLongestRttMs, 30, 30}};
  for (const auto& c : cases) {
    HopHistory h;
    h.addAnswer(5, c.in, c.address);
    // A round trip that becomes 0 or is cut to the longest must still read as an answer, not as a
    // loss.
    EXPECT_FALSE(h.sample(0).lost) << c.in;
    EXPECT_NEAR(h.sample(0).rttMs, c.out, 1e-9) << c.in;
    EXPECT_EQ(h.sample(0).address, c.addressOut) << c.in;
  }
}

TEST(WatchHistory, ALossJudgedAfterItsMinuteWasFoldedStillCounts) {
  HopHistory h(1000);
  h.addAnswer(0, 1.0, 0);
  h.addAnswer(61'000, 2.0, 0);  // folds the first minute
  h.addAnswer(61'500, 2.0, 0);
  ASSERT_EQ(h.minutes().size(), 1u);
  // The cut-off stands at 60,500 ms, so this loss belongs to the folded minute and counts as a
  // straggler, yet it must still raise sent to 4.
  h.addLoss(500);
  EXPECT_EQ(h.stragglers(), 1u);
  const net::PeriodFigures f = net::periodFigures(h, 0, net::kWholeWatch);
  EXPECT_EQ(f.sent, 4);
  EXPECT_EQ(f.lost, 1);
}

}  // namespace

/*
 * Works out one hop's figures over a stretch of time by feeding folded minutes, then single
 * samples, into one accumulator. An answer is merged as a run of one, so minutes and samples share
 * the same arithmetic. Runs must come in time order, because the first round trip of each is
 * compared with the last of the one before.
 */
#include "net/watch/watch_period.h"

#include <algorithm>
#include <cmath>

namespace net {

namespace {

// Round trips gathered in time order: counts, extremes, Chan's merge of
// means and squared deviations (steadier than one sum of squares), and the
// differences between neighbours.
class Accumulator {
 public:
  // Leaves the last round trip alone, so jitter compares the answers on either side of a loss.
  void addLoss(int64_t n) {
    sent_ += n;
    lost_ += n;
  }
  void addAnswer(double r) { addRun(1, r, r, r, 0.0, r, r, 0.0); }
  void addMinute(const MinuteTotals& m) {
    addLoss(m.lost);
    if (m.received() == 0) return;
    const double n = m.received();
    const double mean = m.sumMs / n;
    // Squared deviations from the stored sums: 10 and 14 ms give 296 - 24 * 12 = 8. Rounding can
    // push nearly equal times just below zero, hence the floor.
    const double m2 = std::max(0.0, m.sumSqMs - m.sumMs * mean);
    addRun(m.received(), m.firstMs, m.lastMs, mean, m2, m.bestMs, m.worstMs, m.absDiffSumMs);
    figures_.fromMinutes = true;
  }
  PeriodFigures result() const {
    PeriodFigures f = figures_;
    f.sent = sent_;
    f.lost = lost_;
    f.received = n_;
    f.hasTimes = n_ > 0;
    if (n_ == 0) return f;
    f.lastMs = last_;
    f.avgMs = mean_;
    f.bestMs = best_;
    f.worstMs = worst_;
    f.stdevMs = n_ < 2 ? 0.0 : std::sqrt(m2_ / static_cast<double>(n_ - 1));
    // n answers have n - 1 gaps between them, so this divisor is a count of differences.
    f.jitterMs = n_ < 2 ? 0.0 : absDiff_ / static_cast<double>(n_ - 1);
    return f;
  }

 private:
  void addRun(int64_t n, double first, double last, double mean, double m2, double best,
              double worst, double absDiff) {
    sent_ += n;
    // The gap between two runs belongs to neither one's own sum, so it is added here.
    if (n_ > 0) absDiff_ += std::abs(first - last_);
    absDiff_ += absDiff;
    const double total = static_cast<double>(n_ + n);
    const double delta = mean - mean_;
    m2_ += m2 + delta * delta * static_cast<double>(n_) * static_cast<double>(n) / total;
    mean_ += delta * static_cast<double>(n) / total;
    // The first run sets the extremes; the initial 0 would otherwise always win as the best.
    best_ = n_ == 0 ? best : std::min(best_, best);
    worst_ = n_ == 0 ? worst : std::max(worst_, worst);
    n_ += n;
    last_ = last;
  }

  PeriodFigures figures_;
  int64_t sent_ = 0, lost_ = 0, n_ = 0;
  double mean_ = 0, m2_ = 0, best_ = 0, worst_ = 0, last_ = 0, absDiff_ = 0;
};

}  // namespace

PeriodFigures periodFigures(const HopHistory& history, WatchMs fromMs, WatchMs toMs) {
  Accumulator acc;
  for (const MinuteTotals& m : history.minutes()) {
    const WatchMs start = m.minute * HopHistory::kMinuteMs;
    if (start >= fromMs && start < toMs) acc.addMinute(m);
  }
  history.forEachSample(fromMs, toMs, [&](const HistorySample& s) {
    if (s.lost)
      acc.addLoss(1);
    else
      acc.addAnswer(s.rttMs);
  });
  return acc.result();
}

}  // namespace net

// Everything one hop of a watch saw, for as long as the watch runs: each
// probe's time and outcome for the last day, and per-minute totals before
// that. A sample takes 8 bytes, so a day of 30 hops at 1 s stays near 21 MB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

namespace net {

// Milliseconds since the watch began.
using WatchMs = uint64_t;

struct HistorySample {
  WatchMs atMs = 0;  // when the probe left
  bool lost = false;
  double rttMs = 0;  // to 10 µs
  // Which of the hop's responders answered (HopStats::addresses' order of
  // arrival); kOtherAddress beyond the ones told apart.
  int address = 0;
};

// The probes of one minute that are no longer kept one by one. Besides the
// sums, the first and last round trip and the differences between
// consecutive ones, so that jitter and the last time stay exact.
struct MinuteTotals {
  uint64_t minute = 0;  // minutes since the watch began
  uint32_t sent = 0, lost = 0;
  double bestMs = 0, worstMs = 0;
  double sumMs = 0, sumSqMs = 0;
  double firstMs = 0, lastMs = 0;
  double absDiffSumMs = 0;  // over consecutive answered probes
  uint32_t received() const { return sent - lost; }
};

class HopHistory {
 public:
  static constexpr WatchMs kMinuteMs = 60'000;
  static constexpr WatchMs kDayMs = 24 * 60 * kMinuteMs;
  static constexpr int kOtherAddress = 31;
  // The longest round trip a sample holds; longer ones read as this.
  static constexpr double kLongestRttMs = 1'000'000.0;

  // Samples older than `keptMs` behind the newest are folded into minutes.
  explicit HopHistory(WatchMs keptMs = kDayMs) : keptMs_(keptMs) {}

  void addAnswer(WatchMs atMs, double rttMs, int address);
  void addLoss(WatchMs atMs);

  // Oldest first, one by one.
  size_t sampleCount() const { return samples_.size(); }
  HistorySample sample(size_t i) const;
  // Oldest first; every minute before the first kept sample's.
  const std::deque<MinuteTotals>& minutes() const { return minutes_; }
  // The samples whose time lies in [fromMs, toMs), oldest first.
  void forEachSample(WatchMs fromMs, WatchMs toMs,
                     const std::function<void(const HistorySample&)>& visit) const;
  // Probes folded after their minute had been folded: counted, in no order.
  uint64_t stragglers() const { return stragglers_; }

  // What the samples and minutes hold, without the containers' slack.
  size_t bytesUsed() const;

 private:
  struct Packed {
    uint32_t atMs;  // since base_
    uint32_t rtt;   // 27 bits of 10 µs units, or kLostRtt; 5 bits of address
  };
  static_assert(sizeof(Packed) == 8);
  static constexpr uint32_t kRttBits = 27;
  static constexpr uint32_t kLostRtt = (1u << kRttBits) - 1;

  void add(WatchMs atMs, uint32_t rtt);
  void rebaseFor(WatchMs atMs);
  void fold();
  void foldInto(MinuteTotals& m, const HistorySample& s, bool inOrder);
  HistorySample unpack(const Packed& p) const;
  size_t lowerBound(WatchMs atMs) const;

  WatchMs keptMs_;
  WatchMs base_ = 0;
  std::deque<Packed> samples_;
  std::deque<MinuteTotals> minutes_;
  uint64_t stragglers_ = 0;
};

}  // namespace net

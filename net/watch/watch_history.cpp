/*
 * Keeps probe outcomes in time order and moves the old ones into per-minute totals. addAnswer and
 * addLoss encode a sample and hand it to add, which either counts it in a minute already folded or
 * inserts it by time and then folds what has become too old. Sample times are offsets from one
 * shared base that moves on as the watch runs, so they are read back through unpack.
 */
#include "net/watch/watch_history.h"

#include <algorithm>
#include <cmath>

namespace net {

namespace {

// An offset from the base stays below this, so the 32-bit times never wrap;
// the base moves on when a sample would pass it.
constexpr WatchMs kOffsetRoom = WatchMs{1} << 31;

}  // namespace

void HopHistory::addAnswer(WatchMs atMs, double rttMs, int address) {
  // Units of 10 µs: 12.34 ms becomes 1234. The upper clamp of 100,000,000 lies below the loss
  // marker 134,217,727, so a long round trip never reads as a loss.
  const double units = std::clamp(std::round(rttMs * 100.0), 0.0, kLongestRttMs * 100.0);
  const uint32_t rtt = std::min(static_cast<uint32_t>(units), kLostRtt - 1);
  const int index = address >= 0 && address < kOtherAddress ? address : kOtherAddress;
  add(atMs, rtt | (static_cast<uint32_t>(index) << kRttBits));
}

void HopHistory::addLoss(WatchMs atMs) { add(atMs, kLostRtt); }

void HopHistory::add(WatchMs atMs, uint32_t rtt) {
  // Being older than the kept samples is not enough: a probe from a minute later than the last one
  // folded still goes in among the samples.
  const bool beforeKept = !samples_.empty() ? atMs < sample(0).atMs : !minutes_.empty();
  if (beforeKept && !minutes_.empty() && atMs / kMinuteMs <= minutes_.back().minute) {
    // A probe judged after its minute was folded: it still counts.
    Packed p{0, rtt};
    HistorySample s = unpack(p);
    s.atMs = atMs;
    const uint64_t minute = atMs / kMinuteMs;
    auto it = std::lower_bound(minutes_.begin(), minutes_.end(), minute,
                               [](const MinuteTotals& m, uint64_t v) { return m.minute < v; });
    if (it == minutes_.end() || it->minute != minute) {
      MinuteTotals fresh;
      fresh.minute = minute;
      it = minutes_.insert(it, fresh);
    }
    foldInto(*it, s, false);
    ++stragglers_;
    return;
  }
  rebaseFor(atMs);
  const Packed p{static_cast<uint32_t>(atMs - base_), rtt};
  // Losses are judged a time-out after the probe left, when later probes
  // have been answered: they go in at their place, a few from the end.
  auto it = samples_.end();
  while (it != samples_.begin() && std::prev(it)->atMs > p.atMs) --it;
  // Equal times go in behind those already there. lowerBound and fold rely on this order.
  samples_.insert(it, p);
  fold();
}

void HopHistory::rebaseFor(WatchMs atMs) {
  if (atMs < base_ + kOffsetRoom) return;
  // Offsets are unsigned, so the base moves no further than the oldest sample, which would
  // otherwise wrap below 0.
  const WatchMs newBase = samples_.empty() ? atMs : std::min(atMs, sample(0).atMs);
  const auto shift = static_cast<uint32_t>(newBase - base_);
  for (Packed& p : samples_) p.atMs -= shift;
  base_ = newBase;
}

void HopHistory::fold() {
  const WatchMs newest = base_ + samples_.back().atMs;
  // The newest sample has an age of 0, so this loop never empties the deque; a sample exactly
  // keptMs_ old stays.
  while (!samples_.empty() && newest - (base_ + samples_.front().atMs) > keptMs_) {
    const HistorySample s = sample(0);
    samples_.pop_front();
    const uint64_t minute = s.atMs / kMinuteMs;
    if (minutes_.empty() || minutes_.back().minute < minute) {
      MinuteTotals fresh;
      fresh.minute = minute;
      minutes_.push_back(fresh);
    }
    foldInto(minutes_.back(), s, true);
  }
}

void HopHistory::foldInto(MinuteTotals& m, const HistorySample& s, bool inOrder) {
  ++m.sent;
  if (s.lost) {
    ++m.lost;
    return;
  }
  const double r = s.rttMs;
  // sent already counts this probe, so 1 means the minute's first answer.
  if (m.received() == 1) {
    m.bestMs = m.worstMs = m.firstMs = m.lastMs = r;
  } else {
    m.bestMs = std::min(m.bestMs, r);
    m.worstMs = std::max(m.worstMs, r);
    // A straggler has no place among its neighbours: it leaves the jitter
    // as it was.
    if (inOrder) {
      // Answers of 10, 14 and 11 ms add 4 and 3, which makes 7; a loss between them does not break
      // the chain here.
      m.absDiffSumMs += std::abs(r - m.lastMs);
      m.lastMs = r;
    }
  }
  m.sumMs += r;
  m.sumSqMs += r * r;
}

HistorySample HopHistory::sample(size_t i) const { return unpack(samples_[i]); }

HistorySample HopHistory::unpack(const Packed& p) const {
  HistorySample s;
  s.atMs = base_ + p.atMs;
  // kLostRtt has all 27 low bits set, so it serves as the mask as well as the marker.
  const uint32_t rtt = p.rtt & kLostRtt;
  s.lost = rtt == kLostRtt;
  if (!s.lost) {
    s.rttMs = static_cast<double>(rtt) / 100.0;
    s.address = static_cast<int>(p.rtt >> kRttBits);
  }
  return s;
}

size_t HopHistory::lowerBound(WatchMs atMs) const {
  if (atMs <= base_) return 0;
  const WatchMs offset = atMs - base_;
  // No 32-bit offset reaches 2^32, so no sample lies at or after such a time.
  if (offset >= kOffsetRoom * 2) return samples_.size();
  const auto it = std::lower_bound(samples_.begin(), samples_.end(), offset,
                                   [](const Packed& p, WatchMs v) { return p.atMs < v; });
  return static_cast<size_t>(it - samples_.begin());
}

void HopHistory::forEachSample(WatchMs fromMs, WatchMs toMs,
                               const std::function<void(const HistorySample&)>& visit) const {
  for (size_t i = lowerBound(fromMs); i < samples_.size(); ++i) {
    const HistorySample s = sample(i);
    if (s.atMs >= toMs) break;
    visit(s);
  }
}

size_t HopHistory::bytesUsed() const {
  return samples_.size() * sizeof(Packed) + minutes_.size() * sizeof(MinuteTotals);
}

}  // namespace net

#include "net/watch/watch_stats.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace net {

namespace {

WatchMs millisecondsOf(double atS) {
  return atS <= 0 ? 0 : static_cast<WatchMs>(std::llround(atS * 1000.0));
}

}  // namespace

void SampleRing::push(const WatchSample& s) {
  if (size_ < kCapacity) {
    samples_[(start_ + size_) % kCapacity] = s;
    ++size_;
  } else {
    samples_[start_] = s;
    start_ = (start_ + 1) % kCapacity;
  }
}

void HopStats::addAnswer(double atS, double rttMs, const WatchAddress& from) {
  ++received_;
  last_ = rttMs;
  if (received_ == 1) {
    best_ = worst_ = rttMs;
  } else {
    best_ = std::min(best_, rttMs);
    worst_ = std::max(worst_, rttMs);
  }
  // Welford's update: no sum of squares to lose precision over hours.
  const double delta = rttMs - mean_;
  mean_ += delta / static_cast<double>(received_);
  m2_ += delta * (rttMs - mean_);
  ring_.push({atS, static_cast<float>(rttMs), false});

  auto it = std::find_if(addresses_.begin(), addresses_.end(),
                         [&](const AddressCount& a) { return a.address == from; });
  if (it != addresses_.end()) {
    ++it->count;
  } else if (addresses_.size() < kMaxAddresses) {
    addresses_.push_back({from, 1});
    it = std::prev(addresses_.end());
  }
  const int index = it != addresses_.end() ? static_cast<int>(it - addresses_.begin())
                                           : HopHistory::kOtherAddress;
  history_.addAnswer(millisecondsOf(atS), rttMs, index);
}

void HopStats::addLoss(double atS) {
  ++lost_;
  ring_.push({atS, 0.0f, true});
  history_.addLoss(millisecondsOf(atS));
}

double HopStats::lossPercent() const {
  const int64_t judged = received_ + lost_;
  return judged == 0 ? 0.0 : 100.0 * static_cast<double>(lost_) / static_cast<double>(judged);
}

double HopStats::stdevMs() const {
  return received_ < 2 ? 0.0 : std::sqrt(m2_ / static_cast<double>(received_ - 1));
}

std::vector<AddressCount> HopStats::addresses() const {
  std::vector<AddressCount> sorted = addresses_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const AddressCount& a, const AddressCount& b) { return a.count > b.count; });
  return sorted;
}

namespace {

double share(const LossCount& c) {
  return c.judged == 0 ? 0.0 : static_cast<double>(c.lost) / static_cast<double>(c.judged);
}

// Whether `more` lost a greater share than `less` beyond chance: the two
// proportions' difference against its standard error under the pooled
// share, at about 99% one-sided.
bool significantlyMore(const LossCount& more, const LossCount& less) {
  constexpr double kZ = 2.33;
  if (more.judged == 0 || less.judged == 0) return false;
  const double pooled =
      static_cast<double>(more.lost + less.lost) / static_cast<double>(more.judged + less.judged);
  const double spread =
      std::sqrt(pooled * (1 - pooled) *
                (1.0 / static_cast<double>(more.judged) + 1.0 / static_cast<double>(less.judged)));
  return share(more) - share(less) > kZ * spread;
}

}  // namespace

std::vector<LossKind> classifyLoss(const std::vector<LossCount>& loss) {
  std::vector<LossKind> kinds(loss.size(), LossKind::None);
  // Against the least loss of the rows after each one: loss that a later
  // row does not show was not loss of the probes that went on. Under half
  // of it is taken as not shown, so that the random spread of a lossy
  // link's rows does not mute them.
  std::optional<LossCount> laterLeast;
  for (size_t i = loss.size(); i-- > 0;) {
    const LossCount& here = loss[i];
    if (here.lost > 0) {
      const bool muted = laterLeast && 2 * share(*laterLeast) < share(here) &&
                         significantlyMore(here, *laterLeast);
      kinds[i] = muted ? LossKind::NotForwarded : LossKind::Real;
    }
    if (!laterLeast || share(here) < share(*laterLeast)) laterLeast = here;
  }
  return kinds;
}

}  // namespace net

// What a watch knows about one hop: running totals over the whole watch and
// the latest samples in a ring of fixed size, so that memory stays flat
// however long the watch runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/watch/watch_address.h"
#include "net/watch/watch_history.h"

namespace net {

struct WatchSample {
  double atS = 0;  // when the probe left, seconds since the watch began
  float rttMs = 0;
  bool lost = false;
};

// The newest `kCapacity` samples, oldest first.
class SampleRing {
 public:
  // Five minutes at the shortest interval, with room to spare.
  static constexpr size_t kCapacity = 2048;

  void push(const WatchSample& s);
  size_t size() const { return size_; }
  const WatchSample& at(size_t i) const { return samples_[(start_ + i) % kCapacity]; }
  void clear() { start_ = size_ = 0; }

 private:
  std::array<WatchSample, kCapacity> samples_{};
  size_t start_ = 0, size_ = 0;
};

struct AddressCount {
  WatchAddress address;
  int64_t count = 0;
};

class HopStats {
 public:
  // Load balancers may answer from many addresses; beyond this many, the
  // rarest are not told apart.
  static constexpr size_t kMaxAddresses = 16;

  void addSent() { ++sent_; }
  // A probe counted as sent that never left after all.
  void withdrawSent() {
    if (sent_ > 0) --sent_;
  }
  void addAnswer(double atS, double rttMs, const WatchAddress& from);
  void addLoss(double atS);

  int64_t sent() const { return sent_; }
  int64_t received() const { return received_; }
  int64_t lost() const { return lost_; }
  // Over the probes judged so far: those still under way count not yet.
  double lossPercent() const;
  bool hasTimes() const { return received_ > 0; }
  double lastMs() const { return last_; }
  double avgMs() const { return mean_; }
  double bestMs() const { return best_; }
  double worstMs() const { return worst_; }
  // Sample standard deviation of the round-trip times; 0 below two.
  double stdevMs() const;

  // Most frequent first.
  std::vector<AddressCount> addresses() const;
  // In the order they first answered: what a sample's address indexes.
  const std::vector<AddressCount>& addressesInOrder() const { return addresses_; }
  // Every probe judged since the start, for any stretch of the watch.
  const HopHistory& history() const { return history_; }
  const SampleRing& samples() const { return ring_; }

 private:
  int64_t sent_ = 0, received_ = 0, lost_ = 0;
  double last_ = 0, mean_ = 0, m2_ = 0, best_ = 0, worst_ = 0;
  std::vector<AddressCount> addresses_;
  SampleRing ring_;
  HopHistory history_;
};

// How a row's loss reads. Routers that rate-limit the ICMP they send show
// loss that the hops after them do not: that loss is not the path's.
enum class LossKind { None, NotForwarded, Real };

// A row's loss as counted: probes lost of those judged.
struct LossCount {
  int64_t lost = 0, judged = 0;
};

// One entry per row, from the rows' counts in hop order. A row is muted only
// when a later row's loss is well below it, by a margin that the number of
// probes judged makes significant: early on, a few losses more or less are
// chance, not a router that limits its answers.
std::vector<LossKind> classifyLoss(const std::vector<LossCount>& loss);

}  // namespace net

// One row per address that answers at a hop, each with its own figures.
// Routers that spread flows over equal-cost paths make one hop answer from
// several addresses; merged into one row, their times and losses would
// describe no real router.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/watch/watch_address.h"
#include "net/watch/watch_jitter.h"
#include "net/watch/watch_stats.h"

namespace net {

struct ResponderRow {
  int hop = 0;
  WatchAddress address;  // empty while nothing answered at the hop
  HopStats stats;
  JitterMeter jitter;
};

class ResponderRows {
 public:
  // Beyond this many addresses at one hop, answers from more of them count
  // in the hop's first row, so that memory stays bounded.
  static constexpr size_t kMostPerHop = 16;

  void addAnswer(int hop, const WatchAddress& from, double atS, double rttMs);
  // A lost probe does not say which router lost it: it counts against the
  // hop's first row, the address that answers there most.
  void addLoss(int hop, double atS);
  // Drops the rows of hops past `lastHop`, when the route got shorter.
  void dropBeyond(int lastHop);
  void clear() { rows_.clear(); }

  // By hop, and within a hop most answers first (earlier first on a tie).
  std::vector<const ResponderRow*> rows() const;
  // The rows of one hop, in the same order.
  std::vector<const ResponderRow*> rowsOf(int hop) const;

 private:
  ResponderRow& firstRowOf(int hop);
  // By hop and answers as rows() gives them; every hop's for 0.
  std::vector<ResponderRow*> ordered(int hop) const;

  std::vector<std::unique_ptr<ResponderRow>> rows_;  // in order of first appearance
};

}  // namespace net

// Where a path's loss starts, in words. A router that rate-limits the ICMP
// it sends shows loss that the hops after it do not: that loss is the
// router's own, not the traffic's, and the words say so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace net {

// One hop's figures, in hop order; several rows of one hop are summed.
struct VerdictHop {
  int hop = 0;
  int64_t received = 0;
  int64_t lost = 0;
};

struct LossVerdict {
  std::string text;
  // The hop where loss that reaches the destination starts; 0 for none.
  int lossStartsAt = 0;
};

// So few lost probes that chance explains them (1 of 20, say) count as none:
// the verdict would otherwise jump at every stray loss.
bool lossIsSignificant(int64_t received, int64_t lost);

// `hops` end with the destination's row when `destinationAnswered`;
// `routeFound` is false while the rounds still look for the route's end.
LossVerdict judgeLoss(const std::vector<VerdictHop>& hops, bool destinationAnswered,
                      bool routeFound);

}  // namespace net

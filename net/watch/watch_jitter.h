// Jitter as voice and video feel it: the mean absolute difference of
// consecutive round trips. A loss between two answers breaks the pair, since
// the difference across a gap is not the change from one packet to the next.
#pragma once

#include <cstdint>

namespace net {

class JitterMeter {
 public:
  void addAnswer(double rttMs);
  void addLoss() { hasPrevious_ = false; }

  // 0 until two consecutive answers came.
  double jitterMs() const;
  int64_t pairs() const { return pairs_; }

 private:
  bool hasPrevious_ = false;
  double previous_ = 0;
  double sum_ = 0;
  int64_t pairs_ = 0;
};

}  // namespace net

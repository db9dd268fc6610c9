/*
 * Needs only the previous round trip and a running sum: 10, 14, 11 ms give (4 + 3) / 2 = 3.5.
 */
#include "net/watch/watch_jitter.h"

#include <cmath>

namespace net {

void JitterMeter::addAnswer(double rttMs) {
  if (hasPrevious_) {
    sum_ += std::fabs(rttMs - previous_);
    ++pairs_;
  }
  previous_ = rttMs;
  hasPrevious_ = true;
}

double JitterMeter::jitterMs() const {
  return pairs_ == 0 ? 0.0 : sum_ / static_cast<double>(pairs_);
}

}  // namespace net

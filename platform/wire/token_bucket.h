// The helper's rate limit, kept on both sides of its channel: the helper
// enforces it, and the GUI counts the same way before it sends, so that an
// echo the helper would hold back fails at the send, not in the wait after.
#pragma once

#include <chrono>

namespace platform::helper {

// At most `rate` per second on average, `burst` at once.
class TokenBucket {
 public:
  using Clock = std::chrono::steady_clock;
  TokenBucket(int rate, int burst, Clock::time_point now)
      : rate_(rate), burst_(burst), tokens_(burst), last_(now) {}
  bool take(Clock::time_point now);

 private:
  double rate_, burst_, tokens_;
  Clock::time_point last_;
};

}  // namespace platform::helper

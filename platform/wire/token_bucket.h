// The helper's rate limit. The helper enforces it; the GUI keeps a count of
// its own, to know when the helper may be near its limit.
#pragma once

#include <chrono>

namespace platform::helper {

// At most `rate` per second on average, `burst` at once.
class TokenBucket {
 public:
  using Clock = std::chrono::steady_clock;
  TokenBucket(int rate, int burst, Clock::time_point now)
      : rate_(rate), burst_(burst), tokens_(burst), last_(now) {}
  // Takes one if at least `reserve` more would be left.
  bool take(Clock::time_point now, double reserve = 0);

 private:
  double rate_, burst_, tokens_;
  Clock::time_point last_;
};

}  // namespace platform::helper

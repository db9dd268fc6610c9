/*
 * Refills by elapsed time up to the burst, then spends one token; a refused call keeps what it
 * refilled.
 */
#include "platform/wire/token_bucket.h"

#include <algorithm>

namespace platform::helper {

bool TokenBucket::take(Clock::time_point now, double reserve) {
  const double elapsed = std::chrono::duration<double>(now - last_).count();
  last_ = now;
  tokens_ = std::min(burst_, tokens_ + elapsed * rate_);
  if (tokens_ < 1.0 + reserve) return false;
  tokens_ -= 1.0;
  return true;
}

}  // namespace platform::helper

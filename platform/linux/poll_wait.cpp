#include "platform/linux/poll_wait.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/linux/system_calls.h"

namespace platform {
namespace {
constexpr int64_t kLongestPollMs = int64_t{24} * 3600 * 1000;
}  // namespace

int pollWithin(pollfd* fds, nfds_t count, std::optional<std::chrono::microseconds> bound) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = bound ? Clock::now() + *bound : Clock::time_point::max();
  for (;;) {
    int timeoutMs = -1;
    if (bound) {
      // Round up, so that a wait never ends before its time limit.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      timeoutMs = static_cast<int>(std::clamp<int64_t>(left.count(), 0, kLongestPollMs));
    }
    const int n = sys().poll(fds, count, timeoutMs);
    if (n == 0 && timeoutMs == kLongestPollMs) continue;  // a very long limit, in slices
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool waitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return pollWithin(&p, 1, std::nullopt) >= 0;
}

}  // namespace platform

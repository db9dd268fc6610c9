#include "platform/linux/icmp/answer_wait.h"

#include <poll.h>

#include <cerrno>

#include "platform/linux/poll_wait.h"

namespace platform {

AnswerWait awaitAnswer(IcmpEndpoint& endpoint, std::chrono::steady_clock::time_point deadline,
                       std::vector<uint8_t>& area, IpAddress* from,
                       const std::function<bool(size_t)>& take) {
  using Clock = std::chrono::steady_clock;
  if (deadline <= Clock::now()) return {};
  // The answer often waits already (over loopback or a virtual link it is
  // queued while the request is sent), so read first and sleep in poll
  // only once nothing waits.
  for (;;) {
    for (;;) {  // take what waits; each pass reads one message
      if (from != nullptr) *from = IpAddress();
      const ssize_t n = endpoint.recvFrom(area.data(), area.size(), from);
      if (n == -EINTR) continue;
      if (n == -EAGAIN || n == -EWOULDBLOCK) break;  // drained
      // The endpoint can give nothing more (a helper that went away hangs
      // up for good): polling it again would return at once, over and
      // over, until the time-out.
      if (n < 0) return {AnswerWait::Failed, static_cast<int>(-n)};
      if (take(static_cast<size_t>(n))) return {AnswerWait::Answered, 0};
    }
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) break;
    pollfd p{endpoint.pollFd(), POLLIN, 0};
    const int ready =
        pollWithin(&p, 1, std::chrono::duration_cast<std::chrono::microseconds>(left));
    if (ready <= 0) break;
  }
  return {};
}

}  // namespace platform

/*
 * Runs a TCP connect with a limit on the wait: the descriptor is made non-blocking, the attempt is
 * started, and one still pending is awaited with poll. The outcome is 0 or an errno value, and the
 * descriptor stays open either way, with its former flags put back after the attempt.
 */
#include "platform/tcp_connect.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace platform {
namespace {

int waitWritable(int fd, std::chrono::milliseconds bound) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + bound;
  for (;;) {
    // Rounded up, so 0.4 ms left polls for 1 ms rather than counting as expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd p{fd, POLLOUT, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n > 0) break;
    if (n == 0) return ETIMEDOUT;
    if (errno != EINTR) return errno;
  }
  // Writable only means the attempt has ended; SO_ERROR tells whether it succeeded.
  int soError = 0;
  socklen_t len = sizeof soError;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) return errno;
  return soError;
}

}  // namespace

int connectWithin(int fd, const sockaddr_in& peer, std::chrono::milliseconds bound) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return errno;
  if (::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
  int result = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    result = errno;
    // An interrupted connect carries on in the background, so it is awaited, not started again.
    if (result == EINPROGRESS || result == EINTR) result = waitWritable(fd, bound);
  }
  ::fcntl(fd, F_SETFL, flags);
  return result;
}

}  // namespace platform

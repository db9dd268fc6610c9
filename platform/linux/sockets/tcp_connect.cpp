/*
 * Makes the socket non-blocking so that connect returns at once, waits in poll for the handshake's
 * end, then asks the socket how it went.
 */
#include "platform/linux/sockets/tcp_connect.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/linux/poll_wait.h"
#include "platform/linux/system_calls.h"

namespace platform {
namespace {

int waitWritable(int fd, std::chrono::milliseconds bound) {
  pollfd p{fd, POLLOUT, 0};
  const int n = pollWithin(&p, 1, bound);
  if (n == 0) return ETIMEDOUT;
  if (n < 0) return errno;
  int soError = 0;
  socklen_t len = sizeof soError;
  // A refused handshake also makes the socket writable; only SO_ERROR tells it, as ECONNREFUSED,
  // from success, 0.
  if (sys().getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) return errno;
  return soError;
}

}  // namespace

int connectWithin(int fd, const sockaddr* peer, socklen_t peerLen,
                  std::chrono::milliseconds bound) {
  const int flags = sys().fcntl(fd, F_GETFL, 0);
  if (flags < 0) return errno;
  if (sys().fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
  int result = 0;
  if (sys().connect(fd, peer, peerLen) != 0) {
    result = errno;
    // After EINTR the handshake goes on in the kernel, so it is awaited, not started again.
    if (result == EINPROGRESS || result == EINTR) result = waitWritable(fd, bound);
  }
  // Runs after a failure or timeout too; `result` already holds the errno, which this call may
  // overwrite.
  sys().fcntl(fd, F_SETFL, flags);
  return result;
}

}  // namespace platform

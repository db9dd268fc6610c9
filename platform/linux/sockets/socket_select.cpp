// The readiness wait over the three socket sets. The sets name handles of
// the table; each comes back holding only its ready handles, in order.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/linux/poll_wait.h"
#include "platform/linux/sockets/sockets.h"
#include "platform/linux/wsa_error.h"

namespace platform {
namespace {

constexpr short kReadable = POLLIN | POLLHUP | POLLERR;  // a closed peer reads as 0 bytes
constexpr short kWritable = POLLOUT | POLLERR | POLLHUP;
constexpr short kExceptional = POLLPRI;

bool validSet(const SocketSet* set) {
  return set == nullptr || (set->count >= 0 && set->count <= kSetSize);
}

int handlesIn(const SocketSet* set) { return set ? set->count : 0; }

// Index of fd in fds, adding it when it is new.
size_t slotFor(std::vector<pollfd>& fds, int fd) {
  for (size_t i = 0; i < fds.size(); ++i)
    if (fds[i].fd == fd) return i;
  fds.push_back(pollfd{fd, 0, 0});
  return fds.size() - 1;
}

// Keeps the handles whose slot reports one of `ready`; returns how many.
int keepReady(SocketSet* set, const std::vector<pollfd>& fds, const std::vector<size_t>& slots,
              short ready) {
  if (set == nullptr) return 0;
  int kept = 0;
  for (size_t i = 0; i < static_cast<size_t>(set->count); ++i)
    if (fds[slots[i]].revents & ready) set->handles[kept++] = set->handles[i];
  set->count = static_cast<int16_t>(kept);
  set->countHigh = 0;
  return kept;
}

}  // namespace

int32_t LinuxSockets::select(int32_t, SocketSet* readfds, SocketSet* writefds, SocketSet* exceptfds,
                             const TimeVal* timeout) {
  if (!validSet(readfds) || !validSet(writefds) || !validSet(exceptfds)) {
    setLastWsaError(wsa::EINVAL_);
    return SOCKET_ERROR;
  }
  if (handlesIn(readfds) + handlesIn(writefds) + handlesIn(exceptfds) == 0) {
    setLastWsaError(wsa::EINVAL_);  // as the sockets layer: nothing to wait for
    return SOCKET_ERROR;
  }
  if (timeout && (timeout->tv_sec < 0 || timeout->tv_usec < 0)) {
    setLastWsaError(wsa::EINVAL_);
    return SOCKET_ERROR;
  }

  std::vector<pollfd> fds;
  std::vector<size_t> slots[3];
  SocketSet* sets[3] = {readfds, writefds, exceptfds};
  const short events[3] = {POLLIN, POLLOUT, POLLPRI};
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < handlesIn(sets[k]); ++i) {
      const SOCKET h = sets[k]->handles[i];
      if (!table_.contains(h)) {
        setLastWsaError(wsa::ENOTSOCK_);
        return SOCKET_ERROR;
      }
      const size_t slot = slotFor(fds, h);
      fds[slot].events |= events[k];
      slots[k].push_back(slot);
    }
  }

  // An ICMP endpoint may wake for a datagram that is not ours; it is
  // dropped, and the wait goes on for the rest of its time, so that a
  // foreign packet neither ends it early nor counts as an answer.
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> deadline;
  if (timeout)
    deadline = Clock::now() + std::chrono::seconds(timeout->tv_sec) +
               std::chrono::microseconds(timeout->tv_usec);
  for (;;) {
    std::optional<std::chrono::microseconds> bound;
    if (deadline)
      bound = std::max(std::chrono::microseconds(0),
                       std::chrono::ceil<std::chrono::microseconds>(*deadline - Clock::now()));
    for (pollfd& p : fds) p.revents = 0;
    if (pollWithin(fds.data(), fds.size(), bound) < 0) return failFromErrno();
    bool anyReady = false;
    for (pollfd& p : fds) {
      // A pending error that an ICMP report left is read with the
      // datagrams and tells nothing of its own.
      constexpr short kNews = POLLIN | POLLERR;
      if ((p.revents & kNews) != 0) {
        IcmpEndpoint* ep = table_.icmpEndpoint(p.fd);
        if (ep != nullptr && !ep->hasAnswer()) p.revents &= static_cast<short>(~kNews);
      }
      if (p.revents != 0) anyReady = true;
    }
    if (anyReady || (deadline && Clock::now() >= *deadline)) break;
  }

  const int ready = keepReady(readfds, fds, slots[0], kReadable) +
                    keepReady(writefds, fds, slots[1], kWritable) +
                    keepReady(exceptfds, fds, slots[2], kExceptional);
  return ready;
}

}  // namespace platform

// A stream connect with an upper bound on its wait, as the sockets layer
// callers expect (about 21 seconds) instead of Linux's two minutes.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

namespace platform {

constexpr std::chrono::milliseconds kConnectBound{21000};

// 0 or a positive errno; ETIMEDOUT when the bound passed. The descriptor is
// left in the blocking mode it had. The peer is of either family.
int connectWithin(int fd, const sockaddr* peer, socklen_t peerLen, std::chrono::milliseconds bound);
inline int connectWithin(int fd, const sockaddr_in& peer, std::chrono::milliseconds bound) {
  return connectWithin(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer, bound);
}

}  // namespace platform

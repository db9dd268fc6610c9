// A stream connect with an upper bound on its wait, as the sockets layer
// callers expect (about 21 seconds) instead of Linux's two minutes.
#pragma once

#include <netinet/in.h>

#include <chrono>

namespace platform {

constexpr std::chrono::milliseconds kConnectBound{21000};

// 0 or a positive errno; ETIMEDOUT when the bound passed. The descriptor is
// left in the blocking mode it had.
int connectWithin(int fd, const sockaddr_in& peer, std::chrono::milliseconds bound);

}  // namespace platform

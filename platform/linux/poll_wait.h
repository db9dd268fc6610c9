// Readiness waits that sleep in poll() and resume after signals with the
// time that is left.
#pragma once

#include <poll.h>

#include <chrono>
#include <optional>

namespace platform {

// poll() over `fds` for at most `bound` (no bound: wait until ready).
// Returns the count of ready descriptors, 0 after the bound, -1 with errno.
int pollWithin(pollfd* fds, nfds_t count, std::optional<std::chrono::microseconds> bound);

// Sleeps until fd is readable; false with errno on failure.
bool waitReadable(int fd);

}  // namespace platform

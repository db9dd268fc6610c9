// The echo service's wait for the one answer an echo may get, alike in both
// families.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/linux/icmp/icmp_endpoint.h"
#include "platform/linux/ip_address.h"

namespace platform {

// How a wait for an echo's answer ended: the answer taken, the time up, or
// the endpoint failed with `error` (a positive errno).
struct AnswerWait {
  enum End { Answered, TimedOut, Failed };
  End end = TimedOut;
  int error = 0;
};

// Until `deadline`, reads into `area` every message that waits on the
// endpoint each time it is ready, with its sender into `from` where that
// is not null, until `take` (given the message's length) says it was the
// answer.
AnswerWait awaitAnswer(IcmpEndpoint& endpoint, std::chrono::steady_clock::time_point deadline,
                       std::vector<uint8_t>& area, IpAddress* from,
                       const std::function<bool(size_t)>& take);

}  // namespace platform

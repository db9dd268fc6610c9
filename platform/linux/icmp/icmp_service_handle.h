// What a handle of the echo service holds, shared by its IPv4 and IPv6
// calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/linux/icmp/icmp_service.h"

namespace platform {

struct LinuxIcmp::Handle {
  std::unique_ptr<IcmpEndpoint> endpoint;
  uint16_t identifier = 0;
  std::atomic<uint16_t> sequence{0};
  bool bound = false;  // to the source an IPv6 echo named
};

// The service's own failure for a call it cannot make, in the system's
// error numbering.
constexpr uint32_t kInvalidParameter = 87;

}  // namespace platform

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

// The status of an echo whose send failed with `err`.
uint32_t statusOfSendError(int err);

// The service's own failures, in the system's error numbering.
constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kInsufficientBuffer = 122;
constexpr size_t kLargestRequest = 65500;

}  // namespace platform

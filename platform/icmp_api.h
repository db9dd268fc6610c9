#pragma once

#include "platform/types.h"

namespace platform {

// What IcmpCreateFile returns when no ICMP endpoint can be opened (the
// value of INVALID_HANDLE_VALUE); IcmpSendEcho then fails on it.
constexpr HANDLE kInvalidIcmpHandle = ~HANDLE{0};

// The ICMP echo service: one echo per call, answered in an IcmpEchoReply.
class IcmpApi {
 public:
  virtual ~IcmpApi() = default;

  virtual HANDLE IcmpCreateFile() = 0;
  virtual uint32_t IcmpSendEcho(HANDLE icmp, uint32_t destination, const void* requestData,
                                uint16_t requestSize, const IpOptionInformation* options,
                                void* replyBuffer, uint32_t replySize, uint32_t timeoutMs) = 0;
  virtual int32_t IcmpCloseHandle(HANDLE icmp) = 0;
};

}  // namespace platform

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

  // The IPv6 echo service, in the synchronous form of the later layer's
  // calls (no event, no completion routine). A handle of Icmp6CreateFile
  // serves only Icmp6SendEcho2 and is closed with IcmpCloseHandle. The reply
  // area gets one Icmpv6EchoReply, followed by the echo data. `source` may
  // be null or unspecified: the kernel then picks it. A layer without IPv6
  // returns kInvalidIcmpHandle.
  virtual HANDLE Icmp6CreateFile() { return kInvalidIcmpHandle; }
  virtual uint32_t Icmp6SendEcho2(HANDLE icmp, const SockAddrIn6* source,
                                  const SockAddrIn6* destination, const void* requestData,
                                  uint16_t requestSize, const IpOptionInformation* options,
                                  void* replyBuffer, uint32_t replySize, uint32_t timeoutMs) {
    (void)icmp, (void)source, (void)destination, (void)requestData, (void)requestSize;
    (void)options, (void)replyBuffer, (void)replySize, (void)timeoutMs;
    return 0;
  }
};

}  // namespace platform

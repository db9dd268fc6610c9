#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/icmp_api.h"
#include "platform/linux/icmp/icmp_endpoint.h"
#include "platform/linux/icmp/icmp_helper_endpoint.h"

namespace platform {

// The echo service over an ICMP endpoint per handle. Each handle has its own
// echo identifier; each call its own sequence number.
class LinuxIcmp : public IcmpApi {
 public:
  HANDLE IcmpCreateFile() override;
  // The reply area gets one IcmpEchoReply, followed by the echo data (cut
  // to fit); the record's Data field holds that data's offset in the area.
  uint32_t IcmpSendEcho(HANDLE icmp, uint32_t destination, const void* requestData,
                        uint16_t requestSize, const IpOptionInformation* options, void* replyBuffer,
                        uint32_t replySize, uint32_t timeoutMs) override;
  int32_t IcmpCloseHandle(HANDLE icmp) override;
  // The same over ICMPv6; the reply area gets one Icmpv6EchoReply, then
  // the echo data (cut to fit).
  HANDLE Icmp6CreateFile() override;
  uint32_t Icmp6SendEcho2(HANDLE icmp, const SockAddrIn6* source, const SockAddrIn6* destination,
                          const void* requestData, uint16_t requestSize,
                          const IpOptionInformation* options, void* replyBuffer, uint32_t replySize,
                          uint32_t timeoutMs) override;

  struct Handle;

 private:
  HANDLE create(int family);
  // The handle, if it is one of `family` (AF_INET or AF_INET6).
  std::shared_ptr<Handle> find(HANDLE icmp, int family);

  // One helper for the window's runs, not one each (first, so that it
  // outlives the handles).
  HelperLease helperLease_;
  std::mutex mutex_;
  std::map<HANDLE, std::shared_ptr<Handle>> handles_;
  HANDLE next_ = 1;
};

}  // namespace platform

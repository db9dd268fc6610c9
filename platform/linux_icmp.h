/*
 * Declares the Linux form of IcmpApi, which adds no data members, so one call leaves nothing in
 * the object for the next.
 */
#pragma once

#include "platform/icmp_api.h"

namespace platform {

class LinuxIcmp : public IcmpApi {
 public:
  HANDLE IcmpCreateFile() override;
  uint32_t IcmpSendEcho(HANDLE icmp, uint32_t destination, const void* requestData,
                        uint16_t requestSize, const IpOptionInformation* options,
                        void* replyBuffer, uint32_t replySize, uint32_t timeoutMs) override;
  int32_t IcmpCloseHandle(HANDLE icmp) override;
};

}  // namespace platform

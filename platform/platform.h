#pragma once

#include <memory>

#include "platform/icmp_api.h"
#include "platform/lookup_api.h"
#include "platform/socket_api.h"

namespace platform {

// Everything the window reaches the OS through.
struct Platform {
  SocketApi& sockets;
  LookupApi& lookups;
  IcmpApi& icmp;
};

// The real layer on Linux. It owns its parts; platform() hands them out.
class LinuxPlatform {
 public:
  LinuxPlatform();
  ~LinuxPlatform();
  Platform platform();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace platform

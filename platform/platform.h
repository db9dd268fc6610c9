#pragma once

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

}  // namespace platform

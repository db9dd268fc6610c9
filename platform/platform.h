#pragma once

#include "platform/icmp_api.h"
#include "platform/lookup_api.h"
#include "platform/probe_api.h"
#include "platform/socket_api.h"

namespace platform {

// Everything the window reaches the OS through.
struct Platform {
  SocketApi& sockets;
  LookupApi& lookups;
  IcmpApi& icmp;
  // The watch's non-blocking probes; the pages use the calls above.
  ProbeApi* probes = nullptr;
};

}  // namespace platform

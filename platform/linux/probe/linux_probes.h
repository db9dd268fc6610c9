// The real probe layer: UDP and TCP probers on ordinary sockets, ICMP
// probers over the process's ICMP endpoints.
#pragma once

#include "platform/probe_api.h"

namespace platform {

class LinuxProbes : public ProbeApi {
 public:
  std::unique_ptr<Prober> openProber(ProbeKind kind, int family, int* error) override;
};

}  // namespace platform

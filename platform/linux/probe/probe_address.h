// Conversions between the probe interface's addresses and the layer's.
#pragma once

#include "platform/linux/ip_address.h"
#include "platform/probe_api.h"

namespace platform {

IpAddress toIpAddress(const ProbeAddress& address);
ProbeAddress toProbeAddress(const IpAddress& address);
bool sameProbeHost(const ProbeAddress& a, const ProbeAddress& b);

}  // namespace platform

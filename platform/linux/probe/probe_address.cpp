#include "platform/linux/probe/probe_address.h"

#include <cstring>

namespace platform {

IpAddress toIpAddress(const ProbeAddress& address) {
  IpAddress out;
  // Either family numbering may reach here: the layer's (AF_INET6_) from the
  // interface, the kernel's from the probers beneath it.
  out.family = address.family == AF_INET6 || address.family == AF_INET6_ ? AF_INET6 : AF_INET;
  std::memcpy(out.bytes, address.bytes, sizeof out.bytes);
  out.scopeId = address.zone;
  return out;
}

ProbeAddress toProbeAddress(const IpAddress& address) {
  ProbeAddress out;
  out.family = address.family;
  std::memcpy(out.bytes, address.bytes, address.isIpv6() ? 16 : 4);
  out.zone = address.scopeId;
  return out;
}

bool sameProbeHost(const ProbeAddress& a, const ProbeAddress& b) {
  return a.family != 0 && a.family == b.family && toIpAddress(a).sameHost(toIpAddress(b));
}

}  // namespace platform

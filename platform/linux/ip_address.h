// An IP address of either family, as the ICMP endpoints take and give it,
// and its conversions to and from the kernel's socket addresses.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace platform {

struct IpAddress {
  int family = AF_INET;    // AF_INET or AF_INET6
  uint8_t bytes[16] = {};  // network order; IPv4 fills the first four
  uint32_t scopeId = 0;    // the interface of a link-local IPv6 address

  IpAddress() = default;
  // An IPv4 address in network order. Implicit, so that the IPv4 callers
  // pass their 32-bit addresses as they always did.
  IpAddress(uint32_t ipv4NetworkOrder);  // NOLINT(google-explicit-constructor)
  static IpAddress ipv6(const uint8_t* sixteen, uint32_t scopeId = 0);

  bool isIpv6() const { return family == AF_INET6; }
  // The IPv4 address in network order (0 for an IPv6 one).
  uint32_t ipv4() const;
  bool isUnspecified() const;
  // Same family and bytes; the zone counts only where both have one.
  bool sameHost(const IpAddress& other) const;

  friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

// A kernel socket address with port 0, and its length.
struct KernelAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};
KernelAddress toKernel(const IpAddress& address);

// The address in a socket address of either family; false for another.
bool fromKernel(const sockaddr* address, socklen_t length, IpAddress* out);

}  // namespace platform

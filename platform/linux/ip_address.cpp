/*
 * Converts addresses of either family to and from the kernel's socket addresses, and compares
 * them. The family field decides how many of the sixteen bytes count: sixteen for AF_INET6,
 * otherwise four. Address bytes are copied in network order and never swapped.
 */
#include "platform/linux/ip_address.h"

#include <cstring>

namespace platform {

IpAddress::IpAddress(uint32_t ipv4NetworkOrder) { std::memcpy(bytes, &ipv4NetworkOrder, 4); }

IpAddress IpAddress::ipv6(const uint8_t* sixteen, uint32_t zone) {
  IpAddress a;
  a.family = AF_INET6;
  std::memcpy(a.bytes, sixteen, 16);
  a.scopeId = zone;
  return a;
}

uint32_t IpAddress::ipv4() const {
  if (family != AF_INET) return 0;
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

bool IpAddress::isUnspecified() const {
  const size_t n = family == AF_INET6 ? 16 : 4;
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

bool IpAddress::sameHost(const IpAddress& other) const {
  if (family != other.family) return false;
  const size_t n = family == AF_INET6 ? 16 : 4;
  if (std::memcmp(bytes, other.bytes, n) != 0) return false;
  // A zone of 0 matches any other: fe80::1 with zone 2 is the same host as fe80::1 with zone 0,
  // but not with zone 3. The relation is therefore not transitive and cannot stand in for
  // operator== as a key.
  return scopeId == 0 || other.scopeId == 0 || scopeId == other.scopeId;
}

KernelAddress toKernel(const IpAddress& address) {
  // The storage starts zeroed, so the port and the IPv6 flow information stay 0 without being set.
  KernelAddress k;
  if (address.family == AF_INET6) {
    auto* sa = reinterpret_cast<sockaddr_in6*>(&k.storage);
    sa->sin6_family = AF_INET6;
    std::memcpy(&sa->sin6_addr, address.bytes, 16);
    sa->sin6_scope_id = address.scopeId;
    k.length = sizeof(sockaddr_in6);
  } else {
    auto* sa = reinterpret_cast<sockaddr_in*>(&k.storage);
    sa->sin_family = AF_INET;
    std::memcpy(&sa->sin_addr, address.bytes, 4);
    k.length = sizeof(sockaddr_in);
  }
  return k;
}

bool fromKernel(const sockaddr* address, socklen_t length, IpAddress* out) {
  // The length must cover the family field before that is read; each branch then asks for its
  // whole structure. On false, *out is left as it was.
  if (address == nullptr || length < static_cast<socklen_t>(sizeof(sa_family_t))) return false;
  if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    sockaddr_in sa;
    std::memcpy(&sa, address, sizeof sa);
    *out = IpAddress(sa.sin_addr.s_addr);
    return true;
  }
  if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    sockaddr_in6 sa;
    std::memcpy(&sa, address, sizeof sa);
    *out = IpAddress::ipv6(sa.sin6_addr.s6_addr, sa.sin6_scope_id);
    return true;
  }
  return false;
}

}  // namespace platform

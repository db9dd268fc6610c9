/*
 * Turns an interface list into plain address tables, and answers from them whether an address is
 * refused as a destination or belongs to this host. networksOf builds the LocalNetworks that the
 * four checks read, so their answers are only as current as that list. IPv4 addresses and masks
 * stay in network order, which is enough for masking and equality. isRefused6 hands IPv4 addresses
 * embedded in 6to4 and NAT64 ones to isRefused4, so the same subnet rules apply to them.
 */
#include "platform/wire/refused_destinations.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "platform/wire/icmp_helper_protocol.h"

namespace platform::destinations {
namespace {

bool isLinkLocal(const uint8_t* a) { return a[0] == 0xFE && (a[1] & 0xC0) == 0x80; }

// Whether `a` lies in the first `prefix` bits of `net`.
bool inPrefix(const uint8_t* a, const std::array<uint8_t, 16>& net, unsigned prefix) {
  const unsigned bytes = prefix / 8, bits = prefix % 8;
  if (std::memcmp(a, net.data(), bytes) != 0) return false;
  // Ends here for whole-byte prefixes; going on with /128 would read a[16], past the address.
  if (bits == 0) return true;
  // A /10 prefix leaves 2 bits after the first byte: 0xFF << 6, cut to a byte, is 0xC0.
  const auto mask = static_cast<uint8_t>(0xFF << (8 - bits));
  return (a[bytes] & mask) == (net[bytes] & mask);
}

bool zeroFrom(const uint8_t* a, unsigned prefix) {
  for (unsigned bit = prefix; bit < 128; ++bit)
    if (a[bit / 8] & (0x80 >> (bit % 8))) return false;
  return true;
}

// Copied bytewise because `at` need not be aligned; the result stays in network order, as
// isRefused4 expects.
uint32_t embedded(const uint8_t* at) {
  uint32_t v4;
  std::memcpy(&v4, at, 4);
  return v4;
}

bool isInet(const sockaddr* sa) { return sa != nullptr && sa->sa_family == AF_INET; }
bool isInet6(const sockaddr* sa) { return sa != nullptr && sa->sa_family == AF_INET6; }

unsigned prefixLength(const sockaddr* mask) {
  // Without an IPv6 netmask the address counts as a single host, with no subnet around it.
  if (!isInet6(mask)) return 128;
  const auto* bytes = reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr.s6_addr;
  unsigned n = 0;
  for (int i = 0; i < 16; ++i)
    for (int bit = 7; bit >= 0 && (bytes[i] >> bit & 1); --bit) ++n;
  return n;
}

Network6 network6(const ifaddrs& i) {
  Network6 n;
  const auto* sa = reinterpret_cast<const sockaddr_in6*>(i.ifa_addr);
  std::memcpy(n.address.data(), &sa->sin6_addr, 16);
  n.zone = sa->sin6_scope_id;
  n.prefix = prefixLength(i.ifa_netmask);
  n.loopback = (i.ifa_flags & IFF_LOOPBACK) != 0;
  return n;
}

uint32_t inAddr(const sockaddr* sa) {
  return reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr;
}

}  // namespace

LocalNetworks networksOf(const ifaddrs* list) {
  LocalNetworks nets;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (isInet6(i->ifa_addr)) nets.networks6.push_back(network6(*i));
    if (!isInet(i->ifa_addr)) continue;
    const uint32_t own = inAddr(i->ifa_addr);
    // An address configured without a broadcast address is reported as its
    // own broadcast address; it is a host of ours, and stays one.
    if ((i->ifa_flags & IFF_BROADCAST) && isInet(i->ifa_broadaddr) &&
        inAddr(i->ifa_broadaddr) != own)
      nets.broadcasts.push_back(inAddr(i->ifa_broadaddr));
    // The kernel takes the subnet's all-ones host as broadcast whether or
    // not the interface names it (isRefused4).
    const uint32_t mask = isInet(i->ifa_netmask) ? inAddr(i->ifa_netmask) : 0xFFFFFFFFu;
    nets.networks4.push_back({own, mask, (i->ifa_flags & IFF_LOOPBACK) != 0});
  }
  return nets;
}

bool isRefused4(uint32_t address, const LocalNetworks& nets) {
  if (helper::isRefusedDestination(address, nets.broadcasts.data(), nets.broadcasts.size()))
    return true;
  for (const Network4& n : nets.networks4) {
    if (ntohl(n.mask) >= 0xFFFFFFFEu) continue;
    if (address == (n.address & n.mask) || address == (n.address | ~n.mask)) return true;
  }
  return false;
}

bool isRefused6(const uint8_t* address, uint32_t zone, const LocalNetworks& nets) {
  if (helper::isRefusedDestination6(address)) return true;
  if (isLinkLocal(address) && zone == 0) return true;
  for (const Network6& n : nets.networks6)
    if (n.prefix < 127 && inPrefix(address, n.address, n.prefix) && zeroFrom(address, n.prefix))
      return true;
  static const uint8_t kNat64[12] = {0, 0x64, 0xFF, 0x9B};
  // The IPv4 address is in bytes 2 to 5: 2002:c0a8:1ff:: carries 192.168.1.255.
  if (address[0] == 0x20 && address[1] == 0x02) return isRefused4(embedded(address + 2), nets);
  if (std::memcmp(address, kNat64, 12) == 0) return isRefused4(embedded(address + 12), nets);
  return false;
}

bool isLocal4(uint32_t address, const LocalNetworks& nets) {
  for (const Network4& n : nets.networks4) {
    if (address == n.address) return true;
    if (n.loopback && (address & n.mask) == (n.address & n.mask)) return true;
  }
  return false;
}

bool isLocal6(const uint8_t* address, uint32_t zone, const LocalNetworks& nets) {
  for (const Network6& n : nets.networks6) {
    if (std::memcmp(address, n.address.data(), 16) != 0) continue;
    // The same link-local address may exist on several interfaces, so a wrong zone only moves the
    // search on.
    if (!isLinkLocal(address) || zone == n.zone) return true;
  }
  return false;
}

}  // namespace platform::destinations

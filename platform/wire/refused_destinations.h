// Which addresses are no single host, and which are this host's own, by the
// networks of its interfaces: the one classification for the ICMP helper
// and the window's own checks. Pure: the caller reads the interfaces.
#pragma once

#include <ifaddrs.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::destinations {

// One interface address with its netmask, network order.
struct Network4 {
  uint32_t address = 0;
  uint32_t mask = 0;
  bool loopback = false;  // all of a loopback network is this host
};

// One IPv6 interface address, its prefix length and, for a link-local
// address, its interface.
struct Network6 {
  std::array<uint8_t, 16> address{};
  unsigned prefix = 128;
  uint32_t zone = 0;
  bool loopback = false;
};

struct LocalNetworks {
  std::vector<uint32_t> broadcasts;  // as the interfaces name them
  std::vector<Network4> networks4;
  std::vector<Network6> networks6;
};

// The networks of an interface list as getifaddrs gives it. Every address
// counts, however many the host has: a list cut short would let the
// broadcast addresses beyond the cut through.
LocalNetworks networksOf(const ifaddrs* list);

// Never a destination: what isRefusedDestination refuses (this network,
// multicast, reserved, the broadcasts), and each subnet's network address
// and all-ones host where the subnet has room for them (wider than /31).
bool isRefused4(uint32_t address, const LocalNetworks& nets);

// Never a destination: what isRefusedDestination6 refuses, a link-local
// address without its interface (zone 0), each subnet's subnet-router
// anycast address (its prefix with an all-zero interface identifier, where
// the prefix is shorter than /127), and 6to4 (2002::/16) and NAT64
// (64:ff9b::/96) addresses whose embedded IPv4 address isRefused4.
bool isRefused6(const uint8_t* address, uint32_t zone, const LocalNetworks& nets);

// A source this host may send from: one of its interface addresses, or any
// address of a loopback network. Link-local addresses must name their
// interface.
bool isLocal4(uint32_t address, const LocalNetworks& nets);
bool isLocal6(const uint8_t* address, uint32_t zone, const LocalNetworks& nets);

}  // namespace platform::destinations

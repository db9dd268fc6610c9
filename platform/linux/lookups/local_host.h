// What the local host's own name resolves to. Debian maps it to 127.0.1.1 in
// /etc/hosts, and a socket bound there cannot reach any other host; the
// sockets layer callers expect the addresses of the host's interfaces.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using Ipv4 = std::array<uint8_t, 4>;

struct InterfaceAddress {
  std::string interface;
  Ipv4 address{};
  bool up = false;
  bool loopback = false;
};

// The primary address first: that of the interface the default route leaves
// by, then the other non-loopback addresses of interfaces that are up, in
// the order given; loopback addresses only when there is no other.
std::vector<Ipv4> orderLocalAddresses(const std::vector<InterfaceAddress>& addresses,
                                      const std::string& defaultRouteInterface);

// True for the name gethostname() reports (or its first label), any case.
bool isLocalHostName(const char* name);

// The live system's interface addresses in that order; at least 127.0.0.1.
std::vector<Ipv4> localHostAddresses();

}  // namespace platform

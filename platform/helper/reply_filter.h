// A socket filter for the helper's raw ICMP socket: the kernel passes only
// what can answer the helper (echo replies under its identifier, and the
// error reports, which quote the request they answer) and drops the rest of
// the host's ICMP before the helper would have to read it.
#pragma once

#include <cstdint>

namespace platform::helper {

// 0, or -errno. `ipv6`: the socket gives the ICMPv6 message alone; an IPv4
// raw socket gives the whole datagram, IP header first.
int attachReplyFilter(int raw, uint16_t identifier, bool ipv6);

}  // namespace platform::helper

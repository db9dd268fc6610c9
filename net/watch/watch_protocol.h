// What a watch probes with: ICMP echo, or UDP or TCP to a port. The names
// the window, the command line and the reports use for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/probe_api.h"

namespace net {

struct WatchProtocol {
  platform::ProbeKind kind = platform::ProbeKind::IcmpEcho;
  // The destination port for UDP (the first hop's; each hop's is one
  // higher) and TCP; 0 for ICMP.
  uint16_t port = 0;

  bool hasPort() const { return kind != platform::ProbeKind::IcmpEcho; }
  bool operator==(const WatchProtocol&) const = default;
};

// 33434 for UDP, as traceroute starts; 443 for TCP, which firewalls let
// through most; 0 for ICMP.
uint16_t defaultPort(platform::ProbeKind kind);
WatchProtocol withDefaultPort(platform::ProbeKind kind);

// "ICMP", "UDP", "TCP".
std::string protocolName(platform::ProbeKind kind);
// "icmp", "udp", "tcp": the command line's and the JSON report's.
std::string protocolKey(platform::ProbeKind kind);
std::optional<platform::ProbeKind> protocolOfKey(const std::string& key);
// "ICMP", "UDP port 33434", "TCP port 443".
std::string protocolInUse(const WatchProtocol& p);

// The destination port of the probe to `hop`: UDP's rises by one a hop, so
// that each hop's probes keep one flow from round to round and the hops'
// are told apart; it wraps within the ports above the one asked for.
uint16_t probePort(const WatchProtocol& p, int hop);

}  // namespace net

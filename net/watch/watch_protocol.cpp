/*
 * Maps each probe kind to its default port, display name and key, and works out the port a given
 * hop's probe goes to. ICMP is what the switches fall through to.
 */
#include "net/watch/watch_protocol.h"

namespace net {

using platform::ProbeKind;

uint16_t defaultPort(ProbeKind kind) {
  switch (kind) {
    case ProbeKind::Udp:
      return 33434;
    case ProbeKind::TcpSyn:
      return 443;
    case ProbeKind::IcmpEcho:
      break;
  }
  return 0;
}

WatchProtocol withDefaultPort(ProbeKind kind) { return {kind, defaultPort(kind)}; }

std::string protocolName(ProbeKind kind) {
  switch (kind) {
    case ProbeKind::Udp:
      return "UDP";
    case ProbeKind::TcpSyn:
      return "TCP";
    case ProbeKind::IcmpEcho:
      break;
  }
  return "ICMP";
}

std::string protocolKey(ProbeKind kind) {
  switch (kind) {
    case ProbeKind::Udp:
      return "udp";
    case ProbeKind::TcpSyn:
      return "tcp";
    case ProbeKind::IcmpEcho:
      break;
  }
  return "icmp";
}

// Searches through protocolKey, so both directions share one spelling. The match is exact: "UDP"
// gives nullopt.
std::optional<ProbeKind> protocolOfKey(const std::string& key) {
  for (ProbeKind k : {ProbeKind::IcmpEcho, ProbeKind::Udp, ProbeKind::TcpSyn})
    if (key == protocolKey(k)) return k;
  return std::nullopt;
}

std::string protocolInUse(const WatchProtocol& p) {
  if (!p.hasPort()) return protocolName(p.kind);
  return protocolName(p.kind) + " port " + std::to_string(p.port);
}

// From 33434, hop 1 gets 33434 and hop 30 gets 33463. From 65530 the span is 6, so hop 7 is back
// at 65530. A UDP port of 0 counts from 1; hop must be at least 1.
uint16_t probePort(const WatchProtocol& p, int hop) {
  if (p.kind != ProbeKind::Udp) return p.port;
  const int first = p.port == 0 ? 1 : p.port;
  const int span = 65536 - first;
  return static_cast<uint16_t>(first + (hop - 1) % span);
}

}  // namespace net

/*
 * Converts flow choices to and from text, and gives a probe its flow number, where 0 names no port
 * of its own.
 */
#include "net/watch/watch_flow.h"

namespace net {

std::string flowName(WatchFlow flow) {
  return flow == WatchFlow::Fixed ? "One flow" : "Varying flows";
}

std::optional<WatchFlow> flowOfKey(const std::string& key) {
  if (key == "varying") return WatchFlow::Varying;
  if (key == "fixed") return WatchFlow::Fixed;
  return std::nullopt;
}

uint16_t probeFlow(platform::ProbeKind kind, WatchFlow flow, int hop, uint64_t serial,
                   uint16_t base) {
  switch (kind) {
    case platform::ProbeKind::IcmpEcho:
      return 0;
    case platform::ProbeKind::Udp:
      if (flow == WatchFlow::Fixed) return 0;
      // From a base of 40000, serials 0, 1023 and 1024 give 40000, 41023 and 40000 again.
      return static_cast<uint16_t>(base + serial % kFlowPorts);
    case platform::ProbeKind::TcpSyn:
      if (flow != WatchFlow::Fixed) return 0;
      return static_cast<uint16_t>(base + hop % kFlowPorts);
  }
  return 0;
}

}  // namespace net

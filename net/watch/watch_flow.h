// What the routers on the way hash on, probe by probe. Routers that spread
// flows over equal-cost paths pick a path by the ports (or the ICMP
// identifier): probes that vary them show every path, probes that keep
// them follow one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/probe_api.h"

namespace net {

enum class WatchFlow { Varying, Fixed };

// "Varying flows", "One flow": the window's.
std::string flowName(WatchFlow flow);
// "varying", "fixed": the command line's.
std::optional<WatchFlow> flowOfKey(const std::string& key);

// The request's flow for the `serial`th probe of a watch, to `hop`. UDP
// varies its source port probe by probe, from `base` on, or keeps the
// prober's own (each hop keeps its destination port too). TCP takes a port
// of the kernel's per probe, or one of its own per hop from `base` on, so
// that the hops' probes under way never share their ports. Echo probes
// keep their endpoint's identifier whatever the flow.
uint16_t probeFlow(platform::ProbeKind kind, WatchFlow flow, int hop, uint64_t serial,
                   uint16_t base);

// Ports from `base` on that probeFlow may name.
constexpr uint16_t kFlowPorts = 1024;

}  // namespace net

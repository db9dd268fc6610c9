// The ping's two runs, after the page has shown the peer's lines: four
// echoes on a raw ICMP socket, or through the layer's echo service.
#pragma once

#include "net/runs/probe_context.h"

namespace net {

// True when the run reached its summary line; a failure ends it earlier
// with the error's text.
bool PingRawSocket(ProbeContext& run);

void PingEchoService(ProbeContext& run);

}  // namespace net

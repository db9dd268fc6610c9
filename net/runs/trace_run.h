// The trace's two runs, after the page has shown the peer's lines: probes
// of rising time to live on raw ICMP sockets, or through the layer's echo
// service.
#pragma once

#include "net/runs/probe_context.h"

namespace net {

void TraceRawSocket(ProbeContext& run);
void TraceEchoService(ProbeContext& run);

}  // namespace net

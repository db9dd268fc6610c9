// The Name Lookup page's run: its checks, the resolution of the host with
// every address of a name, and the answer's lines.
#pragma once

#include <string>

#include "net/main_state.h"
#include "net/runs/run_output.h"
#include "net/wait_services.h"
#include "platform/platform.h"

namespace net {

// Empties the box, then checks the start-up, the local host name and the
// host typed (`host`, without leading and trailing blanks), in this order,
// each refusal alone in the box. Resolves the host; the box then holds its
// address, name, alias and other addresses, or, for a host not found, the
// lookup's own message (when it has one) above "No host found.".
void RunLookup(MainState& state, platform::Platform& platform, WaitServices& waits, RunOutput& box,
               const std::string& host);

}  // namespace net

// What a ping or trace run works with: the window's shared state, the layer
// it reaches the network through, the waits that keep the window alive and
// the box it writes to. A run holds no toolkit.
#pragma once

#include <cstdint>

#include "net/main_state.h"
#include "net/runs/run_output.h"
#include "net/wait_services.h"
#include "platform/platform.h"

namespace net {

struct ProbeContext {
  MainState& state;
  platform::Platform& platform;
  WaitServices& waits;
  RunOutput& out;
};

// Ends a run on `error`: keeps it as the last error and writes its text on
// a line of its own.
void reportRunError(ProbeContext& run, int32_t error);

}  // namespace net

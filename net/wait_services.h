#pragma once

#include <string>

#include "platform/types.h"

namespace net {

// What the network code needs while it waits for an answer: a window handle
// for the completions to be posted to, a time limit and the event loop.
class WaitServices {
 public:
  virtual ~WaitServices() = default;
  virtual platform::HWND windowHandle() const = 0;
  // Starts the time limit; when it runs out, state.WaitFlag reads -1.
  virtual void armTimeLimit(int intervalMs) = 0;
  virtual void disarmTimeLimit() = 0;
  // Sleeps until at least one event arrives, then processes what is pending.
  virtual void waitForEvents() = 0;
  // Processes what is pending and returns at once.
  virtual void processPendingEvents() = 0;
};

}  // namespace net

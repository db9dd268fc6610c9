#pragma once

#include <string>

#include "platform/types.h"

namespace net {

// What the waits of the network code need from the main window.
class WindowServices {
 public:
  virtual ~WindowServices() = default;
  virtual platform::HWND windowHandle() const = 0;
  virtual void armTimer1(int intervalMs) = 0;
  virtual void disarmTimer1() = 0;
  // Sleeps until at least one event arrives, then processes what is pending.
  virtual void waitForEvents() = 0;
  // Processes what is pending and returns at once.
  virtual void processPendingEvents() = 0;
  // The ping page's output box, where lookup failures are reported.
  virtual void setProgressText(const std::string& text) = 0;
};

}  // namespace net

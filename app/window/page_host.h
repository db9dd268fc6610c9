// What a page needs from the window that holds it: the shared state, the
// platform, the run guard, the waits, the error texts, the watch windows and
// the way out.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "net/main_state.h"
#include "net/wait_services.h"
#include "platform/platform.h"

class PageHost {
 public:
  virtual MainState& state() = 0;
  virtual platform::Platform& platform() = 0;
  virtual net::WaitServices& waits() = 0;

  // A run (ping, trace, finger, scan) holds the shared sockets, sets and
  // counters; a second one is refused while it lasts.
  virtual bool beginRun() = 0;
  virtual void endRun() = 0;

  virtual std::string parse_err(const int32_t& err) const = 0;

  // Opens a watch window on `host` (none when it is empty).
  virtual void openWatch(const QString& host) = 0;

  virtual void showAbout() = 0;
  virtual void AllExit() = 0;

 protected:
  ~PageHost() = default;
};

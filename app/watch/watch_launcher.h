// Where the main window and the command line open watch windows from.
#pragma once

#include <QString>
#include <optional>

#include "app/watch/watch_request.h"
#include "platform/platform.h"

class WatchFrm;

class WatchLauncher {
 public:
  // The layer the watch windows probe through: the program's own, not the
  // main window's responsive one, whose calls are the window's single wait.
  void setLayer(const platform::Platform& layer) { layer_.emplace(layer); }
  // A new watch window, shown, watching `host` unless it is empty; nullptr
  // when no layer was set.
  WatchFrm* open(const QString& host) const;
  WatchFrm* open(const WatchRequest& request) const;

 private:
  std::optional<platform::Platform> layer_;
};

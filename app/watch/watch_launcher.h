// Where the window opens watch windows from, for its pages and for the
// command line.
#pragma once

#include <QString>
#include <optional>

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

 private:
  std::optional<platform::Platform> layer_;
};

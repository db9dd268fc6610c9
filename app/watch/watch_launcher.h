// Where the pages and the command line open watch windows from.
#pragma once

#include <QString>

#include "app/watch/watch_request.h"
#include "platform/platform.h"

class WatchFrm;

// The layer the watch windows probe through: the program's own, not the
// main window's responsive one, whose calls are the window's single wait.
void setWatchLayer(const platform::Platform& layer);
// A new watch window, shown, watching `host` unless it is empty; nullptr
// when no layer was set.
WatchFrm* openWatch(const QString& host);
WatchFrm* openWatch(const WatchRequest& request);

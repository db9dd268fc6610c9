// Where the pages and the command line open watch windows from, and what
// the main window asks about them when it closes.
#pragma once

#include <QString>
#include <functional>

#include "app/watch/watch_request.h"
#include "platform/platform.h"

class QWidget;
class WatchFrm;

// The layer the watch windows probe through: the program's own, not the
// main window's responsive one, whose calls are the window's single wait.
void setWatchLayer(const platform::Platform& layer);
// A new watch window, shown, watching `host` unless it is empty; nullptr
// when no layer was set.
WatchFrm* openWatch(const QString& host);
WatchFrm* openWatch(const WatchRequest& request);

// The watch windows open now.
int openWatchCount();
void closeWatches();

// The window "Main Window" brings back; nothing happens without one.
void setMainWindow(QWidget* window);
void showMainWindow();

// What closing the main window does with the watches open.
enum class WatchesOnClose { Close, Keep, Cancel };
// Asks, with a question box unless tests put their own in its place.
WatchesOnClose askWatchesOnClose(QWidget* parent);
void setWatchesOnCloseQuestion(std::function<WatchesOnClose(QWidget* parent)> ask);

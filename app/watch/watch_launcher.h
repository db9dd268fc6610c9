// Where the main window opens watch windows from, for the pages and the
// command line, and what it asks about them when it closes.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "app/watch/watch_request.h"
#include "platform/platform.h"

class QWidget;
class WatchFrm;

// What closing the main window does with the watches open.
enum class WatchesOnClose { Close, Keep, Cancel };

class WatchLauncher {
 public:
  using Question = std::function<WatchesOnClose(QWidget* parent)>;

  // `mainWindow` is the window each watch's "Main Window" brings back.
  explicit WatchLauncher(QWidget* mainWindow) : main_(mainWindow) {}

  // The layer the watch windows probe through: the program's own, not the
  // main window's responsive one, whose calls are the window's single wait.
  void setLayer(const platform::Platform& layer) { layer_.emplace(layer); }
  // A new watch window, shown, watching `host` unless it is empty; nullptr
  // when no layer was set.
  WatchFrm* open(const QString& host);
  WatchFrm* open(const WatchRequest& request);

  // The watch windows shown now.
  int openCount() const;
  void closeAll();
  void showMainWindow() const;

  // Asks, with a question box unless a test put its own in its place
  // (nullptr brings the box back).
  WatchesOnClose askOnClose(QWidget* parent) const;
  void setQuestion(Question ask);

 private:
  std::optional<platform::Platform> layer_;
  QPointer<QWidget> main_;
  QList<QPointer<WatchFrm>> open_;
  Question question_;
};

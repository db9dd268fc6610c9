// Runs a watch session on the window's event loop: a socket notifier for
// every descriptor its prober offers and a timer for the engine's next
// wake, so that no thread waits on a probe.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "net/watch/watch_session.h"

class QSocketNotifier;

class ProbeDriver : public QObject {
  Q_OBJECT
 public:
  // `changed` runs after answers came or the engine did its work, with
  // whether a round began.
  ProbeDriver(net::WatchSession& session, const net::WatchClock& clock,
              std::function<void(bool newRound)> changed, QObject* parent = nullptr);
  ~ProbeDriver() override;

  // Does what is due now and watches what the session needs next.
  void run();
  // Watches what the session needs next, doing nothing yet: after a change
  // of its plans (pause, interval, reset).
  void rearm();
  // Forgets every descriptor and the timer (before the prober closes them).
  void halt();

 private:
  void watchDescriptors();
  void schedule();

  net::WatchSession& session_;
  const net::WatchClock& clock_;
  std::function<void(bool)> changed_;
  bool halted_ = false;
  QTimer wake_;
  std::map<std::pair<int, bool>, std::unique_ptr<QSocketNotifier>> notifiers_;
};

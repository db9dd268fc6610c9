// What the engine's rounds say about the path as a whole: where loss
// starts, and the events of the watch so far.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

#include "net/watch/watch_engine.h"
#include "net/watch/watch_events.h"
#include "net/watch/watch_report.h"
#include "net/watch/watch_verdict.h"

namespace net {

LossVerdict verdictOf(const WatchEngine& engine);
// The same over the figures of `rows` (a picked period's), a hop's rows
// taken together.
LossVerdict verdictOf(const WatchEngine& engine, const std::vector<WatchReportRow>& rows);

class WatchEventLog {
 public:
  // The oldest events go past this many, so that memory stays flat.
  static constexpr size_t kMostEvents = 1000;

  // Takes the round the engine finished, if any; true when it made events.
  bool update(WatchEngine& engine, std::chrono::system_clock::time_point now);
  // The path MTU found; true when it made an event.
  bool pathMtu(int bytes, std::chrono::system_clock::time_point now, double atS = 0);
  const std::deque<WatchEvent>& events() const { return events_; }
  void clear();

 private:
  bool add(std::vector<WatchEvent> events, double atS);

  WatchEventRules rules_;
  std::deque<WatchEvent> events_;
};

// The log's events as the reports list them.
std::vector<WatchReportEvent> reportEvents(
    const WatchEventLog& log, const std::function<std::string(const WatchAddress&)>& nameOf);

}  // namespace net

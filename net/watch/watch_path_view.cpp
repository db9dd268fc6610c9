/*
 * Turns the engine's per-hop counts into a verdict on where loss starts, and keeps a bounded log
 * of the watch's events. Both forms of the verdict build one entry per table row, hop 1 first, and
 * share the same final judgement. The log takes a finished round from the engine, runs it through
 * its rules and stores what they return, oldest first.
 */
#include "net/watch/watch_path_view.h"

#include <vector>

namespace net {

namespace {

// Rounds after which a route that has not reached the destination counts
// as found, however far it got.
constexpr int64_t kDiscoveryRounds = 3;

LossVerdict judged(const WatchEngine& engine, const std::vector<VerdictHop>& hops) {
  const int destination = engine.destinationHop();
  // Hop n sits at index n - 1, so the destination must lie inside the list before it is read. A
  // destination that received nothing in these figures does not count as answered.
  const bool answered = destination > 0 && !engine.unreachable() &&
                        destination <= static_cast<int>(hops.size()) &&
                        hops[static_cast<size_t>(destination - 1)].received > 0;
  // Without a destination, the fourth round is the first to count the route as found.
  const bool found = destination > 0 || engine.rounds() > kDiscoveryRounds;
  return judgeLoss(hops, answered, found);
}

}  // namespace

LossVerdict verdictOf(const WatchEngine& engine) {
  std::vector<VerdictHop> hops;
  for (int h = 1; h <= engine.rowCount(); ++h)
    hops.push_back({h, engine.hop(h).received(), engine.hop(h).lost()});
  return judged(engine, hops);
}

LossVerdict verdictOf(const WatchEngine& engine, const std::vector<WatchReportRow>& rows) {
  std::vector<VerdictHop> hops;
  // Each hop gets a zero entry first, so that the list can be indexed by hop number even where no
  // row covers the hop.
  for (int h = 1; h <= engine.rowCount(); ++h) hops.push_back({h, 0, 0});
  for (const WatchReportRow& r : rows) {
    // The list ends at the engine's present row count; a row beyond it would write outside.
    if (r.hop < 1 || r.hop > engine.rowCount()) continue;
    VerdictHop& hop = hops[static_cast<size_t>(r.hop - 1)];
    hop.received += r.received;
    // Rows of the same hop add up: 10 sent with 7 received adds 3 lost.
    hop.lost += r.sent - r.received;
  }
  return judged(engine, hops);
}

bool WatchEventLog::update(WatchEngine& engine, std::chrono::system_clock::time_point now) {
  const auto heard = engine.takeRoundHeard();
  if (!heard) return false;
  return add(rules_.round(*heard, localTimeOfDay(now)), engine.secondsSinceStart());
}

bool WatchEventLog::pathMtu(int bytes, std::chrono::system_clock::time_point now, double atS) {
  return add(rules_.pathMtu(bytes, localTimeOfDay(now)), atS);
}

bool WatchEventLog::add(std::vector<WatchEvent> events, double atS) {
  for (WatchEvent& e : events) {
    e.atS = atS;
    events_.push_back(e);
    // Events go in one at a time, so dropping one is enough to hold the limit.
    if (events_.size() > kMostEvents) events_.pop_front();
  }
  return !events.empty();
}

void WatchEventLog::clear() {
  rules_.clear();
  events_.clear();
}

std::vector<WatchReportEvent> reportEvents(
    const WatchEventLog& log, const std::function<std::string(const WatchAddress&)>& nameOf) {
  std::vector<WatchReportEvent> out;
  for (const WatchEvent& e : log.events()) out.push_back({e.timeOfDay, eventText(e, nameOf)});
  return out;
}

}  // namespace net

// Changes of the path worth a line with its time: a new address at a hop, an
// address gone quiet, the destination nearer or farther, a new path MTU.
// Where flows vary over equal-cost paths, a hop's responders take turns by
// chance; that is no change, so an address stays known while it answered
// recently, and one of several takes longer to count as gone.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "net/watch/watch_address.h"

namespace net {

enum class WatchEventKind { NewResponder, Silent, DestinationMoved, MtuChanged };

struct WatchEvent {
  std::string timeOfDay;  // HH:MM:SS, local
  WatchEventKind kind = WatchEventKind::NewResponder;
  int hop = 0;
  WatchAddress address;   // the new one, or the one gone quiet
  WatchAddress replaced;  // gone at the same hop, with NewResponder; may be empty
  int rounds = 0;         // with Silent: rounds without an answer
  int was = 0, now = 0;   // hops with DestinationMoved, bytes with MtuChanged
  double atS = 0;         // seconds since the watch began, for the timeline
};

// What one round heard: the addresses that answered at each hop probed.
struct RoundHeard {
  int lastHop = 0;                                   // the hops probed were 1..lastHop
  std::map<int, std::vector<WatchAddress>> answers;  // hop -> who answered
  int destinationHop = 0;                            // 0 while the destination did not answer
};

class WatchEventRules {
 public:
  // An address on a path of its own that has not answered for this many
  // rounds has gone quiet.
  static constexpr int kSilentRounds = 5;
  // Rounds at the start that only learn the route: long enough that two
  // equal-cost paths have both shown, but for one chance in 500.
  static constexpr int kLearningRounds = 10;
  // However often an address missed rounds before, this many in a row is
  // silence.
  static constexpr int kMostSilentRounds = 60;

  std::vector<WatchEvent> round(const RoundHeard& heard, const std::string& timeOfDay);
  // The path MTU found; an event when it differs from the one before.
  std::vector<WatchEvent> pathMtu(int bytes, const std::string& timeOfDay);
  void clear();

 private:
  struct Known {
    int firstRound = 0;
    int lastRound = 0;  // the round it last answered in
    int missed = 0;     // rounds it did not answer in, between those
  };
  int silentLimit(int knownAtHop, const Known& known) const;

  int round_ = 0;
  std::map<int, std::map<WatchAddress, Known>> known_;  // hop -> address -> ...
  int destinationHop_ = 0;
  int mtu_ = 0;
};

// "20:41:07  Hop 2: 10.77.9.2 (r4.example) answers in place of 10.77.2.2";
// `nameOf` gives an address's name, empty while none is known.
std::string eventLine(const WatchEvent& event,
                      const std::function<std::string(const WatchAddress&)>& nameOf);

// The same without its time.
std::string eventText(const WatchEvent& event,
                      const std::function<std::string(const WatchAddress&)>& nameOf);

// The local time of day of `at` as HH:MM:SS.
std::string localTimeOfDay(std::chrono::system_clock::time_point at);

}  // namespace net

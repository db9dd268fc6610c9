// A hop's figures over a stretch of the watch, from its history. Where the
// stretch reaches into the folded minutes, each minute counts whole when it
// begins inside the stretch; every figure is then as exact as over the
// samples themselves (jitter and the last time included: the minutes keep
// what they need), only the stretch's edges fall on whole minutes.
#pragma once

#include <cstdint>
#include <limits>

#include "net/watch/watch_history.h"

namespace net {

struct PeriodFigures {
  int64_t sent = 0, received = 0, lost = 0;  // judged probes: answered or lost
  bool hasTimes = false;                     // false when none answered
  double lastMs = 0, avgMs = 0, bestMs = 0, worstMs = 0;
  double stdevMs = 0;        // sample standard deviation; 0 below two answers
  double jitterMs = 0;       // mean absolute difference of consecutive round trips
  bool fromMinutes = false;  // some of it came from folded minutes
  double lossPercent() const {
    return sent == 0 ? 0.0 : 100.0 * static_cast<double>(lost) / static_cast<double>(sent);
  }
};

inline constexpr WatchMs kWholeWatch = std::numeric_limits<WatchMs>::max();

// Over [fromMs, toMs); (0, kWholeWatch) is the whole watch.
PeriodFigures periodFigures(const HopHistory& history, WatchMs fromMs, WatchMs toMs);

}  // namespace net

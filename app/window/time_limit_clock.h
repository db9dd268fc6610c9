// Where the window's time limit (Timer1) takes its time from when not from
// the real clock: a clock that tests advance by hand, so that a limit of
// 30 seconds runs out without 30 seconds passing.
#pragma once

#include <functional>

class TimeLimitClock {
 public:
  virtual ~TimeLimitClock() = default;
  // `expire` runs once the clock has advanced `intervalMs` from now, unless
  // disarm() comes first. A second arm replaces the first.
  virtual void arm(int intervalMs, std::function<void()> expire) = 0;
  virtual void disarm() = 0;
};

// The one pace of every probe the process sends, of every kind and family:
// 100 a second in bursts of 30, the ICMP helper's own limit.
//
// It must be one for the whole process, not one per prober: the helper
// counts the process's echo requests together and silently drops what
// passes its rate, which would read as loss; and the routers on the way
// rate-limit their reports per source host, not per window, so two watches
// that each kept to the rate would together lose answers to the routers'
// limits. A shared budget keeps every window's probes honest.
#pragma once

#include <chrono>

namespace platform {

class ProbePace {
 public:
  using Clock = std::chrono::steady_clock;
  static ProbePace& process();

  // Whether one more probe may leave now; if so it is counted.
  bool take(Clock::time_point now = Clock::now());

 private:
  ProbePace();
  double tokens_;
  Clock::time_point last_;
};

}  // namespace platform

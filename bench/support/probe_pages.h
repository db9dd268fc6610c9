// What the benchmarks of the Ping and Trace pages share: the names of the
// controls they drive, and the figures they take of each run.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace bench {

// The controls of a page that probes a host.
struct Page {
  const char* field;
  const char* check;
  const char* go;
  const char* box;
};
constexpr Page kTrace{"TraceCmd", "Check1", "GoTrace", "TraceText"};
constexpr Page kPing{"PingHost", "Check2", "Go_Ping", "Progress"};

// The processor time that `who` (RUSAGE_SELF, RUSAGE_CHILDREN) has used, in ms.
inline double cpuMsNow(int who = RUSAGE_SELF) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace bench

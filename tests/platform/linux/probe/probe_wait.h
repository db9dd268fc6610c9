// Waiting for a prober's answers the way its caller does: poll what it
// offers, then read what is ready, within a time limit.
#pragma once

#include <arpa/inet.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/probe_api.h"

namespace platform_test {

// Every answer that comes within `limit`, returning early once `want` came.
inline std::vector<platform::ProbeAnswer> waitForAnswers(platform::Prober& prober, size_t want,
                                                         std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  std::vector<platform::ProbeAnswer> got;
  const auto end = Clock::now() + limit;
  while (got.size() < want) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    std::vector<pollfd> fds;
    for (const platform::ProbeFd& f : prober.pollFds())
      fds.push_back(pollfd{f.fd, static_cast<short>(f.write ? POLLOUT : POLLIN), 0});
    if (fds.empty()) break;
    if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) continue;
    for (const platform::ProbeAnswer& a : prober.readReady()) got.push_back(a);
  }
  return got;
}

// send(), tried again while the process's pace holds it back, as a caller
// does; for at most a second.
inline int sendPaced(platform::Prober& prober, const platform::ProbeRequest& request) {
  int result = EWOULDBLOCK;
  for (int tries = 0; tries < 100 && result == EWOULDBLOCK; ++tries) {
    if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    result = prober.send(request);
  }
  return result;
}

inline platform::ProbeAddress probeAddress(const std::string& text) {
  platform::ProbeAddress a;
  if (::inet_pton(AF_INET, text.c_str(), a.bytes) == 1) {
    a.family = platform::AF_INET_;
  } else if (::inet_pton(AF_INET6, text.c_str(), a.bytes) == 1) {
    a.family = platform::AF_INET6_;
  }
  return a;
}

inline std::string addressText(const platform::ProbeAddress& a) {
  char text[INET6_ADDRSTRLEN] = {};
  const int kernel = a.family == platform::AF_INET6_ || a.family == AF_INET6 ? AF_INET6 : AF_INET;
  if (a.family == 0 || ::inet_ntop(kernel, a.bytes, text, sizeof text) == nullptr) return "";
  return text;
}

inline platform::ProbeRequest probeTo(platform::ProbeKind kind, const std::string& destination,
                                      uint16_t port, int hopLimit, uint64_t token) {
  platform::ProbeRequest r;
  r.kind = kind;
  r.destination = probeAddress(destination);
  r.port = port;
  r.hopLimit = hopLimit;
  r.token = token;
  return r;
}

}  // namespace platform_test

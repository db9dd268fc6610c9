#pragma once

// Helpers for tests that run inside the lab of network namespaces built by
// tests/netlab/netlab (see README.md there). The test process itself runs
// as root in the client namespace.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace netlab {

// The lab's variable `name` (NETLAB_...). A missing one fails the test and
// gives "".
std::string env(const char* name);

// True when running inside a lab (NETLAB_NAME is set).
bool inLab();

// True in continuous integration (CI=true), where a missing lab is a failure.
bool inCi();

// Runs `sh -c shellCommand` in namespace `ns` and returns its exit status
// (128 + signal when killed, -1 when it could not be started).
int runIn(const std::string& ns, const std::string& shellCommand);

// Like runIn, also giving what the command wrote to its standard output.
int runIn(const std::string& ns, const std::string& shellCommand, std::string& output);

// The line's destination ignores every echo request, in both families (a
// test's failure when it cannot be made so).
void silenceDestination();
// The namespace of router k (1 to NETLAB_ROUTERS).
std::string routerNamespace(int k);
// Router k sends no time-exceeded reports, in either family: the rules of
// the runner's --silent-router K, applied while the test runs.
void silenceRouter(int k);
// Every router of the line sends no time-exceeded reports.
void silenceRouters();

// Runs `sh -c shellCondition` in `ns` every 100 ms until it succeeds or
// `timeout` has passed; true when it succeeded.
bool waitUntil(const std::string& ns, const std::string& shellCondition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A process started in a lab namespace, leading its own process group. The
// destructor ends the whole group (TERM, at most 2 s, then KILL) and reaps it.
class Process {
 public:
  Process() = default;
  explicit Process(pid_t pid) : pid_(pid) {}
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  bool running();
  // Waits at most `timeout` for the process to end by itself; its exit
  // status (128 + signal), or -1 if it still runs.
  int wait(std::chrono::milliseconds timeout);
  // Ends the group now; the exit status as for wait().
  int stop();

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// Starts argv (argv[0] looked up in PATH) in namespace `ns`. Not started()
// when the fork fails.
Process startIn(const std::string& ns, const std::vector<std::string>& argv);

// Debian's finger server (in.fingerd with `fingerdOptions`, under inetd) in
// the destination, on port 79 of every address there, IPv4 and IPv6. Returns
// once both families listen; a test failure (and a process not started())
// when they do not.
Process startFingerd(const std::string& fingerdOptions = "-f");

}  // namespace netlab

// At the top of a lab test: skips it outside a lab, and fails it there in CI.
#define NETLAB_REQUIRE_LAB()                                            \
  do {                                                                  \
    if (!::netlab::inLab()) {                                           \
      if (::netlab::inCi()) FAIL() << "not inside the network lab";     \
      GTEST_SKIP() << "not inside the network lab (run it via netlab)"; \
    }                                                                   \
  } while (0)

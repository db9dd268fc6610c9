// Lookup latency against the lab's DNS server: GetPeerName on the real
// layer, and the Name Lookup page around it, against `getent` for the same
// name in the same namespace. Run it inside the lab (run_in_lab.sh).
//   lookup_bench [--runs N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/widgets/output_box.h"
#include "app/window/main_window.h"
#include "platform/linux/platform.h"

// Times each name by four routes: the window's GetPeerName, a click on its page, and two getent
// queries run as child processes. One window serves every host, and the lambdas pass input and
// results through its state and controls. timeRuns drives each route alike and folds wrong answers
// into one shared flag, which decides the exit status once the timing has begun. The answer is
// read as soon as the click returns, so the lookup must finish inside it.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The Name Lookup page against `getent hosts` for the same name.
constexpr double kPageTarget = 1.05;

struct Stats {
  double median, low, high;
};

// Milliseconds of `runs` calls of `once`, after one untimed call.
Stats timeRuns(int runs, const std::function<bool()>& once, bool& allOk) {
  // The result is dropped, so a wrong answer in this warm-up does not clear allOk.
  once();
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    // once() stands on the left of && so that it still runs after an earlier failure; the other
    // way round, the remaining runs would time nothing.
    allOk = once() && allOk;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  // Needs runs of at least 1, which main enforces. 101 samples give index 50, the true middle; 4
  // give index 2, the upper of the two middle ones.
  return {ms[ms.size() / 2], ms.front(), ms.back()};
}

// Runs getent with `args`; true when it found something (status 0).
bool getent(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>("getent")};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  // posix_spawnp returns the error number itself, so rc and not errno tells of a failed start.
  const int rc = posix_spawnp(&pid, "getent", &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (rc != 0) return false;
  int status = 0;
  // Waiting here puts the child's whole life into the measured time and reaps it before the next
  // run.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void report(const char* what, const std::string& host, const Stats& s) {
  std::printf("%-34s %-24s median %7.3f ms  min %7.3f  max %7.3f\n", what, host.c_str(), s.median,
              s.low, s.high);
}

std::string envOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  int runs = 101;
  // A trailing --runs without a value is ignored, and a value that is not a number becomes 1.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  if (std::getenv("NETLAB_NAME") == nullptr) {
    std::fprintf(stderr, "run it inside the network lab (run_in_lab.sh)\n");
    return 2;
  }

  platform::LinuxPlatform layer;
  platform::Platform p = layer.platform();
  Mainfrm window(p);
  window.setExitFunction([](int) {});
  MainState& st = window.state();
  auto* field = window.findChild<QLineEdit*>("Lookfor");
  auto* go = window.findChild<QPushButton*>("golook");
  auto* answer = window.findChild<OutputBox*>("Namelook");

  struct Host {
    std::string text;
    // For an unknown name, finding nothing is the right answer.
    bool found;
  };
  const Host hosts[] = {
      {envOr("NETLAB_DEST_NAME", "dest.netlab.test"), true},
      {envOr("NETLAB_NAME_CNAME4", "www4"), true},
      {envOr("NETLAB_DEST_IP", "10.213.4.2"), true},
      {envOr("NETLAB_NAME_UNKNOWN", "nosuchhost.netlab.test"), false},
  };
  std::printf("%d timed runs each (after one untimed), lab %s, DNS server %s\n", runs,
              envOr("NETLAB_NAME", "").c_str(), envOr("NETLAB_DNS_IP", "").c_str());
  bool ok = true;
  for (const auto& h : hosts) {
    report("GetPeerName", h.text,
           timeRuns(
               runs,
               [&] {
                 // GetPeerName takes its input from the shared state and leaves its result there;
                 // a PeerName under two characters counts as not found.
                 st.HostText = h.text;
                 window.GetPeerName();
                 return (st.PeerName.size() >= 2) == h.found;
               },
               ok));
    // Filled in before the clock starts, so only the click is timed.
    field->setText(QString::fromStdString(h.text));
    const Stats page = timeRuns(
        runs,
        [&] {
          go->click();
          return (answer->text() != "No host found.") == h.found;
        },
        ok);
    report("Name Lookup page (Go click)", h.text, page);
    const Stats byGetent = timeRuns(
        runs,
        [&] {
          return getent({"hosts", h.text}) == h.found;
        },
        ok);
    report("getent hosts", h.text, byGetent);
    // Medians of 2.10 ms and 2.00 ms print 1.05, just on the target. Missing it is only reported.
    std::printf("%-34s %-24s %.2f  (target <= %.2f at 10 ms RTT)\n",
                "ratio Name Lookup / getent hosts", h.text.c_str(), page.median / byGetent.median,
                kPageTarget);
    report("getent ahostsv4", h.text,
           timeRuns(
               runs,
               [&] {
                 return getent({"ahostsv4", h.text}) == h.found;
               },
               ok));
  }
  // What starting getent costs by itself: a name the hosts file answers.
  report("getent hosts (files only)", "localhost",
         timeRuns(
             runs,
             [] {
               return getent({"hosts", "localhost"});
             },
             ok));
  if (!ok) std::printf("some runs did not give the expected answer\n");
  return ok ? 0 : 1;
}

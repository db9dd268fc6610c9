// Times trace routes and pings on the real layer: the Trace and Ping pages
// through the echo service and on raw sockets, and `traceroute -I -n -q 1`
// on the same path. The window runs as main() runs it, behind the
// responsive layer whose waits process its events; every page run is timed
// with the window hidden and again shown, interleaved. Meant to run as root
// inside the network lab (see run_in_lab.sh). With --helper, every page run
// is done once more, with CAP_NET_RAW lowered, through the ICMP helper at
// PATH (the lab's client admits no unprivileged ICMP sockets), shown.
// A destination more than 25 hops away makes the traces give up at 26
// probes; traceroute then stops at 26 hops too (-m 26).
//
//   trace_bench [--runs N] [--host NAME] [--expect-hops N] [--no-traceroute]
//               [--helper PATH]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/wait/responsive_platform.h"
#include "app/widgets/output_box.h"
#include "app/window/main_window.h"
#include "bench/support/probe_pages.h"
#include "bench/support/raw_capability.h"
#include "platform/linux/icmp/icmp_endpoint.h"
#include "platform/linux/platform.h"
#include "platform/wire/icmp_helper_protocol.h"

extern char** environ;

namespace {

using bench::cpuMsNow;
using bench::kPing;
using bench::kTrace;
using bench::median;
using bench::Page;

using Clock = std::chrono::steady_clock;

struct Sample {
  double wallMs;
  double cpuMs;
};

double loadAverage() {
  double load = 0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

struct Summary {
  double wall, wallMin, wallMax, cpu;
};

Summary summarize(const std::vector<Sample>& samples) {
  std::vector<double> wall, cpu;
  for (const auto& s : samples) {
    wall.push_back(s.wallMs);
    cpu.push_back(s.cpuMs);
  }
  return {median(wall), *std::min_element(wall.begin(), wall.end()),
          *std::max_element(wall.begin(), wall.end()), median(cpu)};
}

void report(const char* what, const Summary& s) {
  std::printf("%-28s median %9.2f ms  (min %9.2f, max %9.2f)  cpu median %7.2f ms\n", what, s.wall,
              s.wallMin, s.wallMax, s.cpu);
}

// One page and mode, and its times on raw sockets (window hidden and
// shown) and through the helper (shown). `paired` holds raw runs made where
// the helper runs are, after the same pause, as their reference.
struct Case {
  const char* name;
  const Page* page;
  bool service;
  std::string endLine;
  std::vector<Sample> hidden, raw, helper, paired;
};

constexpr int kGiveUpHops = 25;
// A raw trace's first probe waits this long before the trace goes on.
constexpr double kFirstProbeMs = 1000;
constexpr auto kHelperRefill = std::chrono::milliseconds(
    1000 * platform::helper::kBurst / platform::helper::kRatePerSecond + 10);

void setShown(QWidget& w, bool shown) {
  if (w.isVisible() == shown) return;
  w.setVisible(shown);
  QApplication::processEvents();
}

// One run of a page; false when its end line is not the expected one.
bool pageRun(Mainfrm& w, const Page& page, bool service, const std::string& host,
             const std::string& endLine, Sample& out) {
  w.findChild<QLineEdit*>(page.field)->setText(QString::fromStdString(host));
  w.findChild<QCheckBox*>(page.check)->setChecked(service);
  auto* go = w.findChild<QPushButton*>(page.go);
  const double cpu0 = cpuMsNow(RUSAGE_SELF);
  const auto t0 = Clock::now();
  go->click();
  const auto t1 = Clock::now();
  out = {std::chrono::duration<double, std::milli>(t1 - t0).count(), cpuMsNow(RUSAGE_SELF) - cpu0};
  const std::string text = w.findChild<OutputBox*>(page.box)->text().toStdString();
  if (text.size() < endLine.size() ||
      text.compare(text.size() - endLine.size(), endLine.size(), endLine) != 0) {
    std::fprintf(stderr, "unexpected output of %s:\n%s\n", page.go, text.c_str());
    return false;
  }
  return true;
}

// One run of traceroute, from its start to its end.
bool traceroute(const std::string& host, int hops, Sample& out) {
  std::vector<std::string> args = {"traceroute", "-I", "-n", "-q", "1", host};
  if (hops > kGiveUpHops) args.insert(args.end() - 1, {"-m", std::to_string(kGiveUpHops + 1)});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const double cpu0 = cpuMsNow(RUSAGE_CHILDREN);
  const auto t0 = Clock::now();
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "traceroute", &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) {
    std::fprintf(stderr, "cannot start traceroute: %s\n", std::strerror(rc));
    return false;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto t1 = Clock::now();
  out = {std::chrono::duration<double, std::milli>(t1 - t0).count(),
         cpuMsNow(RUSAGE_CHILDREN) - cpu0};
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  int runs = 11;
  std::string host = std::getenv("NETLAB_DEST_NAME") ? std::getenv("NETLAB_DEST_NAME") : "";
  int hops = 4;
  bool withTraceroute = true;
  std::string helperPath;
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    if (opt == "--no-traceroute")
      withTraceroute = false;
    else if (i + 1 >= argc)
      break;
    else if (opt == "--runs")
      runs = std::max(1, std::atoi(argv[++i]));
    else if (opt == "--host")
      host = argv[++i];
    else if (opt == "--expect-hops")
      hops = std::atoi(argv[++i]);
    else if (opt == "--helper")
      helperPath = argv[++i];
  }
  if (host.empty()) {
    std::fprintf(stderr,
                 "usage: trace_bench [--runs N] [--host NAME] [--expect-hops N] [--no-traceroute]"
                 " [--helper PATH]\n");
    return 2;
  }

  if (!helperPath.empty()) setenv("NETSONDE_ICMP_HELPER", helperPath.c_str(), 1);
  if (!helperPath.empty() && !bench::rawSockets(true)) {
    std::fprintf(stderr,
                 "--helper needs root: the raw runs hold CAP_NET_RAW, the helper runs not\n");
    return 2;
  }

  if (!helperPath.empty()) {
    // The comparison means nothing unless the lowered runs really take it.
    bench::rawSockets(false);
    int err = 0;
    const auto endpoint = platform::openIcmpEndpoint(&err);
    const std::string kind = endpoint ? endpoint->kind() : "none";
    bench::rawSockets(true);
    if (kind != "helper") {
      std::fprintf(stderr, "without CAP_NET_RAW the layer takes \"%s\", not the helper\n",
                   kind.c_str());
      return 1;
    }
  }

  platform::LinuxPlatform layer;
  ResponsivePlatform responsive(layer.platform());
  platform::Platform parts = responsive.platform();
  Mainfrm window(parts);
  window.setExitFunction([](int) {});

  const bool givesUp = hops > kGiveUpHops;
  const std::string h = std::to_string(hops);
  std::vector<Case> cases = {
      {"Trace page, echo service", &kTrace, true,
       "Trace route end. Found hops:  = " + (givesUp ? std::to_string(kGiveUpHops + 1) : h)},
      {"Trace page, raw sockets", &kTrace, false,
       givesUp ? "More then 25 hops. Giving up!" : "Trace route end: " + h + " hops found."},
      {"Ping page, echo service", &kPing, true, "Ping end. "},
      {"Ping page, raw sockets", &kPing, false, "End ping: 4 packets sent, 4 received"},
  };
  std::vector<Sample> tr;
  // One untimed round first (caches, neighbour tables, page faults, the
  // helper's start), then interleaved, so that a slow moment of the machine
  // touches all of them.
  for (int i = -1; i < runs; ++i) {
    for (Case& c : cases) {
      Sample s{};
      setShown(window, false);
      if (!pageRun(window, *c.page, c.service, host, c.endLine, s)) return 1;
      if (i >= 0) c.hidden.push_back(s);
      setShown(window, true);
      if (!pageRun(window, *c.page, c.service, host, c.endLine, s)) return 1;
      if (i >= 0) c.raw.push_back(s);
      if (helperPath.empty()) continue;
      // The helper holds echoes to its rate: run after run, long traces
      // would run out of it. Each helper run starts with its whole burst,
      // as a user's run after a pause does; an untimed run on raw sockets
      // then wakes the machine from the pause, so that the timed run does
      // not start from it. A timed raw run in the same place is the helper
      // run's reference: both come out of the same pause.
      std::this_thread::sleep_for(kHelperRefill);
      Sample warm{};
      if (!pageRun(window, kPing, false, host, cases[3].endLine, warm)) return 1;
      if (!pageRun(window, *c.page, c.service, host, c.endLine, s)) return 1;
      if (i >= 0) c.paired.push_back(s);
      bench::rawSockets(false);
      const bool ok = pageRun(window, *c.page, c.service, host, c.endLine, s);
      bench::rawSockets(true);
      if (!ok) return 1;
      if (i >= 0) c.helper.push_back(s);
    }
    if (withTraceroute) {
      Sample s{};
      if (!traceroute(host, hops, s)) return 1;
      if (i >= 0) tr.push_back(s);
    }
  }

  std::printf("%d runs each, host %s, %d hops, load %.2f\n", runs, host.c_str(), hops,
              loadAverage());
  std::printf("window hidden:\n");
  for (const Case& c : cases) report(c.name, summarize(c.hidden));
  std::printf("window shown:\n");
  for (const Case& c : cases) report(c.name, summarize(c.raw));
  // The targets: a shown Ping at most kShownPingTarget times the hidden
  // one; a shown echo-service trace at most kServiceTraceTarget times
  // traceroute, and a raw one, less the second its first probe waits, at
  // most kRawTraceTarget times.
  constexpr double kShownPingTarget = 1.3, kServiceTraceTarget = 1.2, kRawTraceTarget = 2.0;
  for (const Case& c : cases) {
    std::printf("ratio shown / hidden, %-26s %.2f", (std::string(c.name) + ":").c_str(),
                summarize(c.raw).wall / summarize(c.hidden).wall);
    if (c.page == &kPing) std::printf("  (target <= %.1f)", kShownPingTarget);
    std::printf("\n");
  }
  if (withTraceroute) {
    const Summary t = summarize(tr);
    report("traceroute -I -n -q 1", t);
    for (size_t k = 0; k < 2; ++k) {
      std::printf("ratio to traceroute, %-26s hidden %.2f  shown %.2f",
                  (std::string(cases[k].name) + ":").c_str(),
                  summarize(cases[k].hidden).wall / t.wall, summarize(cases[k].raw).wall / t.wall);
      if (k == 0) std::printf("  (target shown <= %.1f)", kServiceTraceTarget);
      std::printf("\n");
    }
    std::printf("ratio to traceroute, %-26s shown %.2f  (target <= %.1f)\n",
                "raw, less its first 1 s probe:",
                (summarize(cases[1].raw).wall - kFirstProbeMs) / t.wall, kRawTraceTarget);
  }
  if (!helperPath.empty()) {
    std::printf("through netsonde-icmp-helper, shown:\n");
    for (const Case& c : cases) report(c.name, summarize(c.helper));
    std::printf("raw sockets, shown, each right before its helper run:\n");
    for (const Case& c : cases) report(c.name, summarize(c.paired));
    for (const Case& c : cases)
      std::printf("ratio helper / raw, %-26s %.2f  (to the shown runs above: %.2f)\n",
                  (std::string(c.name) + ":").c_str(),
                  summarize(c.helper).wall / summarize(c.paired).wall,
                  summarize(c.helper).wall / summarize(c.raw).wall);
  }
  return 0;
}

// Times trace routes and pings on the real layer: the Trace and Ping pages
// through the echo service and on raw sockets, and `traceroute -I -n -q 1`
// on the same path. Meant to run inside the network lab (see run_in_lab.sh),
// as root (raw ICMP sockets) or as a user with the ICMP helper, which then
// carries every page's ICMP; traceroute needs root and is left out with
// --no-traceroute.
//
//   trace_bench [--runs N] [--host NAME] [--expect-hops N] [--no-traceroute]
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/main_window.h"
#include "app/output_box.h"
#include "platform/linux/platform.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double wallMs;
  double cpuMs;
};

double cpuMsNow(int who) {
  rusage u{};
  getrusage(who, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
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

// The controls of a page that probes a host.
struct Page {
  const char* field;
  const char* check;
  const char* go;
  const char* box;
};
constexpr Page kTrace{"TraceCmd", "Check1", "GoTrace", "TraceText"};
constexpr Page kPing{"PingHost", "Check2", "Go_Ping", "Progress"};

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
  if (text.size() < endLine.size() || text.compare(text.size() - endLine.size(), endLine.size(), endLine) != 0) {
    std::fprintf(stderr, "unexpected output of %s:\n%s\n", page.go, text.c_str());
    return false;
  }
  return true;
}

// One run of traceroute, from its start to its end.
bool traceroute(const std::string& host, Sample& out) {
  std::vector<std::string> args = {"traceroute", "-I", "-n", "-q", "1", host};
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
  out = {std::chrono::duration<double, std::milli>(t1 - t0).count(), cpuMsNow(RUSAGE_CHILDREN) - cpu0};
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
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    if (opt == "--no-traceroute") withTraceroute = false;
    else if (i + 1 >= argc) break;
    else if (opt == "--runs") runs = std::max(1, std::atoi(argv[++i]));
    else if (opt == "--host") host = argv[++i];
    else if (opt == "--expect-hops") hops = std::atoi(argv[++i]);
  }
  if (host.empty()) {
    std::fprintf(stderr,
                 "usage: trace_bench [--runs N] [--host NAME] [--expect-hops N] [--no-traceroute]\n");
    return 2;
  }

  platform::LinuxPlatform layer;
  platform::Platform parts = layer.platform();
  Mainfrm window(parts);

  const std::string serviceEnd = "Trace route end. Found hops:  = " + std::to_string(hops);
  const std::string rawEnd = "Trace route end: " + std::to_string(hops) + " hops found.";
  const std::string servicePingEnd = "Ping end. ";
  const std::string rawPingEnd = "End ping: 4 packets sent, 4 received";
  std::vector<Sample> service, raw, tr, pingService, pingRaw;
  // One untimed round first: caches, neighbour tables and page faults.
  Sample warm{};
  if (!pageRun(window, kTrace, true, host, serviceEnd, warm) || !pageRun(window, kTrace, false, host, rawEnd, warm) ||
      !pageRun(window, kPing, true, host, servicePingEnd, warm) ||
      !pageRun(window, kPing, false, host, rawPingEnd, warm) || (withTraceroute && !traceroute(host, warm)))
    return 1;
  // Interleaved, so that a slow moment of the machine touches all of them.
  for (int i = 0; i < runs; ++i) {
    Sample s{};
    if (!pageRun(window, kTrace, true, host, serviceEnd, s)) return 1;
    service.push_back(s);
    if (!pageRun(window, kTrace, false, host, rawEnd, s)) return 1;
    raw.push_back(s);
    if (!pageRun(window, kPing, true, host, servicePingEnd, s)) return 1;
    pingService.push_back(s);
    if (!pageRun(window, kPing, false, host, rawPingEnd, s)) return 1;
    pingRaw.push_back(s);
    if (withTraceroute) {
      if (!traceroute(host, s)) return 1;
      tr.push_back(s);
    }
  }

  const Summary sv = summarize(service), rw = summarize(raw);
  std::printf("%d runs each, host %s, %d hops\n", runs, host.c_str(), hops);
  report("Trace page, echo service", sv);
  report("Trace page, raw sockets", rw);
  report("Ping page, echo service", summarize(pingService));
  report("Ping page, raw sockets", summarize(pingRaw));
  if (withTraceroute) {
    const Summary t = summarize(tr);
    report("traceroute -I -n -q 1", t);
    std::printf("ratio echo service / traceroute: %.2f\n", sv.wall / t.wall);
    std::printf("ratio raw sockets / traceroute:  %.2f\n", rw.wall / t.wall);
  }
  return 0;
}

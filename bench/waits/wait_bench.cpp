// How the window fares while a run waits on a silent network: the longest
// time it processed no event (the largest gap between ticks of a 2 ms
// timer), and the processor time of the whole process, start-up included
// (measured in a run of its own, without the timer). Meant to run inside
// the network lab (see run_in_lab.sh), which silences the network per kind.
//
//   wait_bench --kind ping|trace|finger|connect|echo|local --host NAME --measure gap|cpu
//
// "local" pings an answering host (give its address) while the resolver of
// the local host name stays silent.
//   wait_bench --serve-silent ADDRESS   (port 79: accepts, reads, never answers)
//
// Built on a tree without the responsive layer it measures the window as it
// was, for comparison.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/output_box.h"
#include "app/window/main_window.h"
#include "platform/linux/platform.h"
#if __has_include("app/wait/responsive_platform.h")
#include "app/wait/responsive_platform.h"
#define WAIT_BENCH_RESPONSIVE 1
#endif

namespace {

struct Kind {
  const char* name;
  const char* field;
  const char* check;  // nullptr: none
  bool service;
  const char* go;
  const char* box;
  const char* prefix;  // before the host in the field
};

const Kind kKinds[] = {
    {"ping", "PingHost", "Check2", false, "Go_Ping", "Progress", ""},
    {"echo", "PingHost", "Check2", true, "Go_Ping", "Progress", ""},
    {"trace", "TraceCmd", "Check1", false, "GoTrace", "TraceText", ""},
    {"finger", "FingerCmd", nullptr, false, "GoFinger", "FingerText", "root@"},
    {"connect", "FingerCmd", nullptr, false, "GoFinger", "FingerText", "root@"},
    {"local", "PingHost", "Check2", false, "Go_Ping", "Progress", ""},
};

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Seconds since the process started, from /proc (start-up included).
double secondsSinceStart() {
  FILE* f = std::fopen("/proc/self/stat", "r");
  if (!f) return 0;
  char buf[1024] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // Field 22 (start time, in clock ticks since boot) follows the command
  // name's closing parenthesis.
  const char* p = std::strrchr(buf, ')');
  unsigned long long start = 0;
  for (int field = 3; p && field <= 22; ++field) {
    p = std::strchr(p + 1, ' ');
    if (p && field == 22) start = std::strtoull(p + 1, nullptr, 10);
  }
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 -
         static_cast<double>(start) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int serveSilent(const char* address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(79);
  inet_pton(AF_INET, address, &a.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
    std::perror("serve-silent");
    return 1;
  }
  std::vector<int> kept;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) > 0) kept.push_back(::accept(fd, nullptr, nullptr));
  }
  return 0;
}

std::string lastLine(const std::string& text) {
  const size_t at = text.rfind("\r\n");
  return at == std::string::npos ? text : text.substr(at + 2);
}

}  // namespace

int main(int argc, char** argv) {
  std::string kindName, host, measure = "gap";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--serve-silent") return serveSilent(argv[i + 1]);
    if (opt == "--kind") kindName = argv[i + 1];
    if (opt == "--host") host = argv[i + 1];
    if (opt == "--measure") measure = argv[i + 1];
  }
  const Kind* kind = nullptr;
  for (const Kind& k : kKinds)
    if (kindName == k.name) kind = &k;
  if (!kind || host.empty() || (measure != "gap" && measure != "cpu")) {
    std::fprintf(stderr,
                 "usage: wait_bench --kind ping|echo|trace|finger|connect|local --host NAME "
                 "--measure gap|cpu\n");
    return 2;
  }

  QApplication app(argc, argv);
  platform::LinuxPlatform layer;
#ifdef WAIT_BENCH_RESPONSIVE
  ResponsivePlatform responsive(layer.platform());
  platform::Platform p = responsive.platform();
  const char* build = "responsive";
#else
  platform::Platform p = layer.platform();
  const char* build = "blocking";
#endif
  Mainfrm window(p);
  window.setExitFunction([](int) {});
  window.show();

  QElapsedTimer sinceTick;
  qint64 longestNs = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longestNs = std::max(longestNs, sinceTick.nsecsElapsed());
    sinceTick.restart();
  });

  double runSeconds = 0;
  // The run starts once the window has drawn itself: its first paint is
  // start-up, not waiting.
  QTimer::singleShot(300, [&] {
    window.findChild<QLineEdit*>(kind->field)->setText(QString::fromStdString(kind->prefix + host));
    if (kind->check) window.findChild<QCheckBox*>(kind->check)->setChecked(kind->service);
    if (measure == "gap") {
      tick.start(2);
      sinceTick.start();
    }
    QElapsedTimer run;
    run.start();
    window.findChild<QPushButton*>(kind->go)->click();
    runSeconds = static_cast<double>(run.elapsed()) / 1000.0;
    // The run's end closes the last gap.
    if (measure == "gap") longestNs = std::max(longestNs, sinceTick.nsecsElapsed());
    tick.stop();
    app.quit();
  });
  app.exec();

  const std::string text = window.findChild<OutputBox*>(kind->box)->text().toStdString();
  if (measure == "gap") {
    std::printf("%-8s %-10s gap  run %6.1f s  longest gap %8.1f ms  | %s\n", kind->name, build,
                runSeconds, static_cast<double>(longestNs) / 1e6, lastLine(text).c_str());
  } else {
    const double cpu = cpuSeconds(), wall = secondsSinceStart();
    std::printf(
        "%-8s %-10s cpu  run %6.1f s  process %6.1f s  cpu %.3f s = %.2f%% of one core  | %s\n",
        kind->name, build, runSeconds, wall, cpu, 100 * cpu / wall, lastLine(text).c_str());
  }
  return 0;
}

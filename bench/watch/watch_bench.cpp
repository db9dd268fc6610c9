// What a watch costs.
//
//   watch_bench hour [shown|hidden]
//       One hour of a watch of a ten-hop route at a 1 s interval on a clock
//       the benchmark advances: the engine, the session on the fake prober
//       (answers at once), the event loop's notifiers, and the window
//       drawing each round (shown) or not (hidden). Prints the processor
//       time, its share of one core over the hour the watch covered, and the
//       peak resident memory, against those after the first minute, so that
//       growth shows, and the process's threads.
//   watch_bench day
//       A day of a watch of a thirty-hop route at 1 s, the window hidden, on
//       the benchmark's clock: the resident memory the whole watch kept
//       takes beyond that of the window after its first minute, against its
//       target, and what the hops' histories hold.
//   watch_bench threads HOPS INTERVAL
//       The process's threads while a watch of a HOPS-hop route at INTERVAL
//       seconds runs for five seconds of real time on the fake prober.
//   watch_bench real SECONDS HOST
//       A real watch of HOST on the Linux layer for SECONDS at 1 s, the
//       window shown (offscreen): processor time as a share of one core.
#include <sys/resource.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/watch/watch_window.h"
#include "platform/linux/platform.h"
#include "tests/mock/fake_platform.h"
#include "tests/mock/fake_prober.h"
#include "tests/net/watch/watch_engine_fixture.h"

namespace {

constexpr int kHops = 10;

class SteadyClock : public net::WatchClock {
 public:
  net::WatchTime now() const override { return std::chrono::steady_clock::now(); }
};

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long peakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

int threads() {
  return static_cast<int>(
      QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// From one thing the watch has to do to the next, as its timer would,
// letting the notifiers in after each; the window draws on its own timer.
// Returns the wakes.
template <typename EachWake>
int64_t drive(WatchFrm& w, watchtest::ManualClock& clock, net::WatchTime end, EachWake each) {
  int64_t wakes = 0;
  while (clock.now() < end) {
    w.pollNow();
    QCoreApplication::processEvents();
    ++wakes;
    const net::WatchTime next = w.engine().nextWake();
    if (next > clock.now()) clock.advance(next - clock.now());
    if (w.engine().rounds() % 10 == 0) w.catchUp();
    each();
  }
  return wakes;
}

int day() {
  constexpr int kDayHops = 30;
  constexpr long kTargetKb = 64 * 1024;
  fake::FakePlatform lookups;
  watchtest::ManualClock clock;
  fake::FakeProbeApi probes(clock);
  probes.immediate = true;
  probes.record = false;
  fake::LineRoute route;
  route.destination = kDayHops;
  probes.route = route;
  WatchFrm w(platform::Platform{lookups, lookups, lookups, &probes}, &clock);
  w.watch("10.0.30.2");
  drive(w, clock, clock.now() + std::chrono::minutes(1), [] {});
  const long windowKb = peakKb();
  drive(w, clock, clock.now() + std::chrono::hours(24) - std::chrono::minutes(1), [] {});
  size_t historyBytes = 0, samples = 0;
  for (int h = 1; h <= w.engine().rowCount(); ++h) {
    historyBytes += w.engine().hop(h).history().bytesUsed();
    samples += w.engine().hop(h).history().sampleCount();
  }
  const long grownKb = peakKb() - windowKb;
  std::printf(
      "day: %lld rounds, %d rows, %zu samples kept (%.1f MB held); peak rss %ld kB, %ld kB "
      "after the first minute: %.1f MB more (target %.0f MB)\n",
      static_cast<long long>(w.engine().rounds()), w.engine().rowCount(), samples,
      static_cast<double>(historyBytes) / 1048576.0, peakKb(), windowKb,
      static_cast<double>(grownKb) / 1024.0, static_cast<double>(kTargetKb) / 1024.0);
  w.close();
  return w.engine().rowCount() == kDayHops && grownKb <= kTargetKb ? 0 : 1;
}

int hour(bool shown) {
  fake::FakePlatform lookups;
  watchtest::ManualClock clock;
  fake::FakeProbeApi probes(clock);
  probes.immediate = true;
  probes.record = false;
  fake::LineRoute route;
  route.destination = kHops;
  probes.route = route;
  WatchFrm w(platform::Platform{lookups, lookups, lookups, &probes}, &clock);
  if (shown) w.show();
  w.watch("10.0.10.2");
  double cpuMinute = 0;
  long peakMinute = 0;
  const double cpuStart = cpuSeconds();
  const auto end = clock.now() + std::chrono::hours(1);
  int64_t wakes = 0;
  bool minute = false;
  wakes = drive(w, clock, end, [&] {
    if (!minute && clock.now() >= end - std::chrono::minutes(59)) {
      minute = true;
      cpuMinute = cpuSeconds() - cpuStart;
      peakMinute = peakKb();
    }
  });
  const double cpu = cpuSeconds() - cpuStart;
  std::printf(
      "hour %s: %lld rounds, %d rows, %lld draws, %lld wakes; cpu %.2f s (%.3f%% of a core over "
      "the hour; %.2f s after the first minute); peak rss %ld kB (%ld kB after the first "
      "minute); %d threads\n",
      shown ? "shown" : "hidden", static_cast<long long>(w.engine().rounds()),
      w.engine().rowCount(), static_cast<long long>(w.refreshes()), static_cast<long long>(wakes),
      cpu, cpu / 36.0, cpuMinute, peakKb(), peakMinute, threads());
  w.close();
  return w.engine().rowCount() == kHops ? 0 : 1;
}

// On the steady clock: the window's own timers and notifiers drive it.
int threadCount(int hops, double intervalS) {
  fake::FakePlatform lookups;
  SteadyClock clock;
  fake::FakeProbeApi probes(clock);
  fake::LineRoute route;
  route.destination = hops;
  probes.route = route;
  WatchFrm w(platform::Platform{lookups, lookups, lookups, &probes});
  w.show();
  WatchRequest request;
  request.host = "10.0.4.2";
  request.intervalS = intervalS;
  w.watch(request);
  int most = 0;
  QTimer sample;
  QObject::connect(&sample, &QTimer::timeout, [&] { most = std::max(most, threads()); });
  sample.start(100);
  QTimer::singleShot(5000, qApp, &QCoreApplication::quit);
  QCoreApplication::exec();
  std::printf("threads, %d hops at %.1f s: %lld rounds, %d rows; at most %d threads\n", hops,
              intervalS, static_cast<long long>(w.engine().rounds()), w.engine().rowCount(), most);
  w.close();
  return w.engine().rowCount() == hops ? 0 : 1;
}

int real(int seconds, const char* host) {
  platform::LinuxPlatform layer;
  WatchFrm w(layer.platform());
  w.show();
  w.watch(host);
  const double cpuStart = cpuSeconds();
  QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
  QCoreApplication::exec();
  const double cpu = cpuSeconds() - cpuStart;
  std::printf(
      "real %d s to %s: %lld rounds, %d rows, %d draws; cpu %.3f s (%.2f%% of a core); "
      "peak rss %ld kB; %d threads\n",
      seconds, host, static_cast<long long>(w.engine().rounds()), w.engine().rowCount(),
      w.refreshes(), cpu, 100.0 * cpu / seconds, peakKb(), threads());
  w.close();
  return w.engine().rounds() > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "hour")
    return hour(!(argc >= 3 && std::string(argv[2]) == "hidden"));
  if (argc == 2 && std::string(argv[1]) == "day") return day();
  if (argc == 4 && std::string(argv[1]) == "real") return real(std::atoi(argv[2]), argv[3]);
  if (argc == 4 && std::string(argv[1]) == "threads")
    return threadCount(std::atoi(argv[2]), std::atof(argv[3]));
  std::fprintf(stderr,
               "usage: %s hour [shown|hidden] | day | real SECONDS HOST | threads HOPS INTERVAL\n",
               argv[0]);
  return 2;
}

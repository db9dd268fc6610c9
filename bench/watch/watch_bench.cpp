// What a watch costs.
//
//   watch_bench hour [shown|hidden]
//       One hour of a watch of a ten-hop route at a 1 s interval on a clock
//       the benchmark advances: the engine, the prober's workers, and the
//       window drawing each round (shown) or not (hidden). Prints the
//       processor time, its share of one core over the hour the watch
//       covered, and the peak resident memory, against those after the
//       first minute, so that growth shows.
//   watch_bench real SECONDS HOST
//       A real watch of HOST on the Linux layer for SECONDS at 1 s, the
//       window shown (offscreen): processor time as a share of one core.
#include <sys/resource.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "app/watch/watch_window.h"
#include "platform/linux/platform.h"
#include "tests/mock/fake_platform.h"
#include "tests/net/watch/watch_engine_fixture.h"

namespace {

constexpr int kHops = 10;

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

// A ten-hop route that answers at once: router k from 10.0.k.1, the
// destination 10.0.10.2.
class InstantRoute : public platform::IcmpApi {
 public:
  platform::HANDLE IcmpCreateFile() override { return 1; }
  int32_t IcmpCloseHandle(platform::HANDLE) override { return 1; }
  uint32_t IcmpSendEcho(platform::HANDLE, uint32_t, const void*, uint16_t,
                        const platform::IpOptionInformation* o, void* reply, uint32_t,
                        uint32_t) override {
    const int hop = std::min<int>(o->Ttl, kHops);
    platform::IcmpEchoReply r{};
    const uint8_t from[4] = {10, 0, static_cast<uint8_t>(hop),
                             hop == kHops ? uint8_t{2} : uint8_t{1}};
    std::memcpy(r.Address, from, 4);
    r.Status = hop == kHops ? platform::IP_SUCCESS_ : platform::IP_TTL_EXPIRED_TRANSIT_;
    r.RoundTripTime = static_cast<uint32_t>(hop);
    std::memcpy(reply, &r, sizeof r);
    ++answered;
    return 1;
  }
  std::atomic<long> answered{0};
};

int hour(bool shown) {
  fake::FakePlatform lookups;
  InstantRoute route;
  watchtest::ManualClock clock;
  WatchFrm w(platform::Platform{lookups, lookups, route}, &clock);
  if (shown) w.show();
  w.watch("10.0.10.2");
  double cpuMinute = 0;
  long peakMinute = 0;
  const double cpuStart = cpuSeconds();
  for (int second = 0; second < 3600; ++second) {
    if (second > 0) clock.advance(std::chrono::seconds(1));
    const long before = route.answered.load();
    w.pollNow();
    // The round's answers, then the window draws as it would once a round.
    const int expected = w.engine().destinationHop() > 0 ? kHops : 1;
    for (int i = 0; i < 2000 && route.answered.load() - before < expected; ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    QCoreApplication::processEvents();
    w.catchUp();
    QCoreApplication::processEvents();
    if (second == 59) {
      cpuMinute = cpuSeconds() - cpuStart;
      peakMinute = peakKb();
    }
  }
  const double cpu = cpuSeconds() - cpuStart;
  std::printf(
      "hour %s: %lld rounds, %d rows, %lld draws; cpu %.2f s (%.3f%% of a core over the "
      "hour; %.2f s after the first minute); peak rss %ld kB (%ld kB after the first "
      "minute)\n",
      shown ? "shown" : "hidden", static_cast<long long>(w.engine().rounds()),
      w.engine().rowCount(), static_cast<long long>(w.refreshes()), cpu, cpu / 36.0, cpuMinute,
      peakKb(), peakMinute);
  w.close();
  finishClosedWatches();
  return w.engine().rowCount() == kHops ? 0 : 1;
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
      "peak rss %ld kB\n",
      seconds, host, static_cast<long long>(w.engine().rounds()), w.engine().rowCount(),
      w.refreshes(), cpu, 100.0 * cpu / seconds, peakKb());
  w.close();
  finishClosedWatches();
  return w.engine().rounds() > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "hour")
    return hour(!(argc >= 3 && std::string(argv[2]) == "hidden"));
  if (argc == 4 && std::string(argv[1]) == "real") return real(std::atoi(argv[2]), argv[3]);
  std::fprintf(stderr, "usage: %s hour [shown|hidden] | real SECONDS HOST\n", argv[0]);
  return 2;
}

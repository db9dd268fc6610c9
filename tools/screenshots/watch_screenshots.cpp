// Draws the watch window after five minutes of a made-up route, into the
// folder given as the first argument (watch.png); with "dark" after it,
// under a dark Fusion palette (watch-dark.png). The route: a home gateway,
// two provider routers, one of which answers only some of the probes that
// expire at it, a load-balanced hop, and a destination that loses a few.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "app/watch/watch_window.h"
#include "tests/mock/fake_platform.h"
#include "tests/net/watch/watch_engine_fixture.h"
#include "tests/support/dark_palette.h"

namespace {

struct Hop {
  const char* address;
  const char* alternate;  // a second address of a load-balanced hop
  double rttMs, jitterMs, loss;
};
const Hop kRoute[] = {{"192.168.1.1", nullptr, 0.6, 0.2, 0},
                      {"198.51.100.1", nullptr, 8.2, 1.0, 0},
                      {"198.51.100.17", nullptr, 11.4, 2.5, 0.35},
                      {"203.0.113.5", "203.0.113.9", 13.8, 1.5, 0},
                      {"192.0.2.10", nullptr, 15.1, 2.0, 0.015}};
constexpr int kHops = 5;

uint32_t v4(const char* text) {
  uint32_t a = 0;
  platform::inet_pton(platform::AF_INET_, text, &a);
  return a;
}

// Answers after the hop's round-trip time, so that the window measures it.
class MadeUpRoute : public platform::IcmpApi {
 public:
  platform::HANDLE IcmpCreateFile() override { return 1; }
  int32_t IcmpCloseHandle(platform::HANDLE) override { return 1; }
  uint32_t IcmpSendEcho(platform::HANDLE, uint32_t, const void*, uint16_t,
                        const platform::IpOptionInformation* options, void* reply, uint32_t,
                        uint32_t) override {
    const int hop = std::min<int>(options->Ttl, kHops);
    const Hop& h = kRoute[hop - 1];
    double rtt, draw, pick;
    {
      std::lock_guard lock(mutex_);
      // Now and then the path is busy for a while.
      rtt = h.rttMs + std::abs(jitter_(random_)) * h.jitterMs + (spike_(random_) < 0.02 ? 25 : 0);
      draw = spike_(random_);
      pick = spike_(random_);
    }
    platform::IcmpEchoReply r{};
    if (draw < h.loss) {
      r.Status = platform::IP_REQ_TIMED_OUT_;
    } else {
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(rtt));
      const uint32_t from = v4(h.alternate && pick < 0.4 ? h.alternate : h.address);
      std::memcpy(r.Address, &from, 4);
      r.Status = hop == kHops ? platform::IP_SUCCESS_ : platform::IP_TTL_EXPIRED_TRANSIT_;
      r.RoundTripTime = static_cast<uint32_t>(rtt);
    }
    std::memcpy(reply, &r, sizeof r);
    return r.Status == platform::IP_SUCCESS_ ? 1 : 0;
  }

 private:
  std::mutex mutex_;
  std::mt19937 random_{20261220};
  std::normal_distribution<double> jitter_{0, 1};
  std::uniform_real_distribution<double> spike_{0, 1};
};

}  // namespace

int main(int argc, char** argv) {
  const std::optional<bool> asked = test_support::darkLookAsked(argc, argv);
  if (!asked) return 2;
  const bool dark = *asked;
  QApplication app(argc, argv);
  if (dark) test_support::useDarkLook();
  fake::FakePlatform lookups;
  lookups.addrInfoByName["www.example.org"] = fake::addrInfo("www.example.org", {"192.0.2.10"});
  lookups.hostsByAddr[v4("192.168.1.1")] = {"gateway.lan", {}, {}};
  lookups.hostsByAddr[v4("198.51.100.17")] = {"core1.example.net", {}, {}};
  lookups.hostsByAddr[v4("203.0.113.5")] = {"edge5.example.net", {}, {}};
  lookups.hostsByAddr[v4("192.0.2.10")] = {"www.example.org", {}, {}};
  MadeUpRoute route;
  watchtest::ManualClock clock;
  {
    WatchFrm w(platform::Platform{lookups, lookups, route}, &clock);
    w.resize(780, 600);
    w.show();
    w.watch("www.example.org");
    QElapsedTimer t;
    t.start();
    while (!w.engine().started() && t.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      w.pollNow();
    }
    // Five minutes, a round a second; each round's answers come before the next.
    for (int round = 0; round < 300; ++round) {
      if (round > 0) clock.advance(std::chrono::seconds(1));
      w.pollNow();
      t.restart();
      while (t.elapsed() < 60) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    w.catchUp();
    QApplication::processEvents();
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const bool ok = w.grab().save(out.filePath(dark ? "watch-dark.png" : "watch.png"));
    w.close();
    finishClosedWatches();
    return ok ? 0 : 1;
  }
}

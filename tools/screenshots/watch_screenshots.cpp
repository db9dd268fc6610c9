// Draws the watch window after five minutes of a made-up route, into the
// folder given as the first argument: as it opens (watch.png), with three
// hops charted and a minute picked (watch-period.png), and narrow
// (watch-narrow.png); with "dark" after it, under a dark Fusion palette
// (watch-dark.png and so on), watching with TCP to port 443. The route: a
// home gateway,
// two provider routers, one of which answers only some of the probes that
// expire at it, a load-balanced hop, and a destination that loses a few.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTableView>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

#include "app/watch/watch_chart.h"
#include "app/watch/watch_window.h"
#include "tests/mock/fake_platform.h"
#include "tests/mock/fake_prober.h"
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

// Draws each probe's answer as the made-up route would give it.
class MadeUpRoute {
 public:
  std::optional<platform::ProbeAnswer> operator()(const platform::ProbeRequest& r) {
    const int hop = std::min(r.hopLimit, kHops);
    const Hop& h = kRoute[hop - 1];
    // Now and then the path is busy for a while.
    const double rtt =
        h.rttMs + std::abs(jitter_(random_)) * h.jitterMs + (spike_(random_) < 0.02 ? 25 : 0);
    const double draw = spike_(random_), pick = spike_(random_);
    if (draw < h.loss) return std::nullopt;
    platform::ProbeAnswer a;
    a.outcome =
        hop == kHops ? platform::ProbeOutcome::Reached : platform::ProbeOutcome::TimeExceeded;
    a.source.family = platform::AF_INET_;
    const uint32_t from = v4(h.alternate && pick < 0.4 ? h.alternate : h.address);
    std::memcpy(a.source.bytes, &from, 4);
    a.rttUs = static_cast<int64_t>(rtt * 1000);
    return a;
  }

 private:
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
  watchtest::ManualClock clock;
  fake::FakeProbeApi probes(clock);
  probes.immediate = true;
  probes.route = MadeUpRoute();
  {
    WatchFrm w(platform::Platform{lookups, lookups, lookups, &probes}, &clock);
    w.resize(780, 600);
    w.show();
    WatchRequest request;
    request.host = "www.example.org";
    request.protocol = net::withDefaultPort(platform::ProbeKind::TcpSyn);
    w.watch(request);
    QElapsedTimer t;
    t.start();
    while (!w.engine().started() && t.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      w.pollNow();
    }
    // Five minutes, from one probe to the next.
    const auto end = clock.now() + std::chrono::minutes(5);
    while (clock.now() < end) {
      w.pollNow();
      w.pollNow();  // the answers to the probes that just left
      const net::WatchTime next = w.engine().nextWake();
      if (next > clock.now()) clock.advance(next - clock.now());
    }
    w.catchUp();
    QApplication::processEvents();
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString look = dark ? "-dark" : "";
    bool ok = w.grab().save(out.filePath("watch" + look + ".png"));
    // Three hops chosen in the table, and a minute of the watch picked.
    auto* table = w.findChild<QTableView*>("WatchTable");
    for (int row : {1, 2, 4})
      table->selectionModel()->select(table->model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.findChild<WatchChart*>("WatchChart")->pickPeriod(120, 180);
    w.catchUp();
    QApplication::processEvents();
    ok = w.grab().save(out.filePath("watch-period" + look + ".png")) && ok;
    w.resize(440, 560);
    QApplication::processEvents();
    ok = w.grab().save(out.filePath("watch-narrow" + look + ".png")) && ok;
    w.close();
    return ok ? 0 : 1;
  }
}

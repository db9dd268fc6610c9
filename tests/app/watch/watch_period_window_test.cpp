// The watch window over a picked period, and saved reports opened in it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>
#include <functional>

#include "app/watch/watch_table_model.h"
#include "app/watch/watch_window.h"
#include "tests/mock/fake_platform.h"
#include "tests/mock/fake_prober.h"
#include "tests/net/watch/watch_engine_fixture.h"

namespace {

using namespace std::chrono_literals;

// The fake's line of three routers to 10.0.4.2; every round trip is
// `extraUs` longer than the route's own.
class WatchPeriodWindow : public ::testing::Test {
 protected:
  fake::FakePlatform fp;
  watchtest::ManualClock clock;
  fake::FakeProbeApi probes{clock};
  int64_t extraUs = 0;
  std::unique_ptr<WatchFrm> w;

  void SetUp() override {
    probes.immediate = true;
    probes.route = [this](const platform::ProbeRequest& r) {
      fake::LineRoute line;
      line.extraUs = extraUs;
      return line(r);
    };
    w = std::make_unique<WatchFrm>(platform::Platform{fp, fp, fp, &probes}, &clock);
    w->show();
  }
  // Runs until `n` rounds in all have been sent and answered.
  void roundsUpTo(int n) {
    for (int step = 0; step < 5000; ++step) {
      QCoreApplication::processEvents();
      w->catchUp();
      w->catchUp();
      const net::WatchEngine& e = w->engine();
      if (e.rounds() >= n && e.nextWake() >= e.nextRoundAt()) return;
      const net::WatchTime wake = e.nextWake();
      clock.advance(std::max<std::chrono::nanoseconds>(
          1ms, wake == net::WatchTime::max() ? 10ms : wake - clock.now()));
    }
    FAIL() << "the rounds did not follow the clock";
  }
  const std::vector<net::WatchReportRow>& tableRows() const {
    return static_cast<WatchTableModel*>(w->findChild<QTableView*>("WatchTable")->model())->rows();
  }
};

TEST_F(WatchPeriodWindow, APickedPeriodIsWhatTheTableShows) {
  w->watch("10.0.4.2");
  roundsUpTo(10);
  extraUs = 10'000;
  roundsUpTo(20);
  // Rounds leave at whole seconds from 0 s, each probe of them later.
  w->setPeriod(0, 10'000);
  ASSERT_EQ(tableRows().size(), 4u);
  EXPECT_EQ(tableRows()[3].sent, 10);
  EXPECT_DOUBLE_EQ(tableRows()[3].avgMs, 4.0);
  w->setPeriod(10'000, 20'000);
  EXPECT_EQ(tableRows()[3].sent, 10);
  EXPECT_DOUBLE_EQ(tableRows()[3].avgMs, 14.0);
  EXPECT_DOUBLE_EQ(tableRows()[0].bestMs, 11.0);
  EXPECT_EQ(w->report().rows[3].samples.size(), 10u);

  w->clearPeriod();
  EXPECT_TRUE(w->period().whole());
  EXPECT_EQ(tableRows()[3].sent, w->engine().hop(4).sent());
  EXPECT_DOUBLE_EQ(tableRows()[3].avgMs, 9.0);
  // An empty stretch is no period; a reset forgets the one picked.
  w->setPeriod(5'000, 5'000);
  EXPECT_TRUE(w->period().whole());
  w->setPeriod(0, 9'500);
  w->WatchResetClick();
  EXPECT_TRUE(w->period().whole());
}

}  // namespace

// The watch window's chart: the hops chosen in the table are plotted, four
// at most, and the period picked on the chart is shown beside the button
// that goes back to the whole watch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <functional>

#include "app/watch/watch_chart.h"
#include "app/watch/watch_window.h"
#include "tests/mock/fake_platform.h"
#include "tests/mock/fake_prober.h"
#include "tests/net/watch/watch_engine_fixture.h"

namespace {

using namespace std::chrono_literals;

// Runs a real watch window on a fake network and a hand-moved clock, and checks that its table,
// chart, period label and buttons stay in step. A test calls open() first, which creates the
// window and lets five rounds pass; the other helpers need that window. Selections go from the
// table to the chart, while a picked period goes from the chart to the label and is cleared again
// through the buttons.
class WatchWindowChart : public ::testing::Test {
 protected:
  fake::FakePlatform fp;
  watchtest::ManualClock clock;
  fake::FakeProbeApi probes{clock};
  // Declared last so that it is destroyed first, while the platform, clock and probes it was given
  // still exist.
  std::unique_ptr<WatchFrm> w;

  void open(int hops) {
    fake::LineRoute route;
    route.destination = hops;
    probes.immediate = true;
    probes.route = route;
    w = std::make_unique<WatchFrm>(platform::Platform{fp, fp, fp, &probes}, &clock);
    w->show();
    w->watch(QString("10.0.%1.2").arg(hops));
    ASSERT_TRUE(advanceUntil([&] { return w->engine().rounds() >= 5; }));
    w->catchUp();
  }
  bool advanceUntil(const std::function<bool()>& done) {
    // The step limit turns a watch that never gets there into a failed test rather than a hang.
    for (int step = 0; step < 1000; ++step) {
      QCoreApplication::processEvents();
      w->catchUp();
      w->catchUp();
      if (done()) return true;
      const net::WatchTime wake = w->engine().nextWake();
      // Jumps straight to the engine's next wake. The 1 ms floor keeps time moving when that wake
      // is due or past, and max() means none is set, so a fixed 10 ms is used instead of a huge
      // difference.
      clock.advance(std::max<std::chrono::nanoseconds>(
          1ms, wake == net::WatchTime::max() ? 10ms : wake - clock.now()));
    }
    return done();
  }
  template <class T = QWidget>
  T* get(const char* name) const {
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  void select(const std::vector<int>& rows) {
    auto* table = get<QTableView>("WatchTable");
    table->clearSelection();
    // Select adds to what is already selected, so the rows pile up as with Ctrl held; an empty
    // list leaves nothing selected.
    for (int r : rows)
      table->selectionModel()->select(table->model()->index(r, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->catchUp();
  }
};

TEST_F(WatchWindowChart, PlotsUpToFourOfTheHopsChosenInTheTable) {
  open(6);
  auto* chart = get<WatchChart>("WatchChart");
  const struct {
    std::vector<int> chosen;
    std::vector<int> plotted;
    const char* title;
  } cases[] = {
      {{}, {5}, "Round-trip times: Hop 6 (10.0.6.2)"},
      {{1}, {1}, "Round-trip times: Hop 2 (10.0.2.1)"},
      {{4, 0}, {0, 4}, "Round-trip times: hops 1 and 5"},
      {{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}, "Round-trip times: hops 1, 2, 3 and 4"},
  };
  // Rows count from 0 and hops from 1. With nothing chosen the last hop is plotted; {4, 0} comes
  // out in table order as {0, 4}; of six chosen rows the first four are kept.
  for (const auto& c : cases) {
    select(c.chosen);
    EXPECT_EQ(chart->rows(), c.plotted) << c.title;
    EXPECT_EQ(chart->title().toStdString(), c.title);
  }
  // The choice outlives new rounds.
  select({2, 3});
  ASSERT_TRUE(advanceUntil([&] { return w->engine().rounds() >= 8; }));
  w->catchUp();
  EXPECT_EQ(chart->rows(), (std::vector<int>{2, 3}));
}

TEST_F(WatchWindowChart, ThePickedPeriodIsShownUntilTheWholeWatchIsAskedFor) {
  open(3);
  auto* chart = get<WatchChart>("WatchChart");
  auto* range = get<QLabel>("WatchRange");
  auto* all = get<QPushButton>("WatchRangeAll");
  EXPECT_EQ(range->text().toStdString(), "Whole watch");
  EXPECT_EQ(all->text().toStdString(), "Whole Watch");
  EXPECT_FALSE(all->isEnabled());

  // Only the form of the label is checked, two clock times joined by an en dash, not the times
  // themselves.
  const QRegularExpression period("^\\d\\d:\\d\\d:\\d\\d\u2013\\d\\d:\\d\\d:\\d\\d$");
  // By the keys: mark from the first probe, then Enter.
  chart->setFocus();
  QTest::keyClick(chart, Qt::Key_Home);
  QTest::keyClick(chart, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(chart, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(chart, Qt::Key_Return);
  EXPECT_TRUE(period.match(range->text()).hasMatch()) << range->text().toStdString();
  EXPECT_TRUE(all->isEnabled());
  // Screen readers must be given the same period, in the same words, as the label shows.
  EXPECT_TRUE(chart->accessibleDescription().contains(range->text()))
      << chart->accessibleDescription().toStdString();

  all->click();
  EXPECT_EQ(range->text().toStdString(), "Whole watch");
  // The button has to clear the chart's own period too, not only the label.
  EXPECT_FALSE(chart->pickedPeriod().has_value());
  EXPECT_FALSE(all->isEnabled());

  // Reset starts the statistics anew, and the period with them.
  chart->pickPeriod(0, 0.5);
  // Makes sure a period was showing, as otherwise the check after the reset would pass without
  // proving anything.
  EXPECT_NE(range->text().toStdString(), "Whole watch");
  get<QPushButton>("WatchReset")->click();
  EXPECT_EQ(range->text().toStdString(), "Whole watch");
  EXPECT_FALSE(chart->pickedPeriod().has_value());
}

}  // namespace

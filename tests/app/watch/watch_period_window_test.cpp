// The watch window over a picked period, and saved reports opened in it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <functional>

#include "app/watch/watch_chart.h"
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
  // Every cell of the table as it reads.
  static std::vector<QString> cells(const WatchFrm& f) {
    const QAbstractItemModel* m = f.findChild<QTableView*>("WatchTable")->model();
    std::vector<QString> all;
    for (int r = 0; r < m->rowCount(); ++r)
      for (int c = 0; c < m->columnCount(); ++c) all.push_back(m->data(m->index(r, c)).toString());
    return all;
  }
  static QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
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

  // Picked on the chart, a period sets the table the same way.
  auto* chart = w->findChild<WatchChart*>("WatchChart");
  ASSERT_TRUE(chart);
  emit chart->periodPicked(0.0, 10.0);
  EXPECT_DOUBLE_EQ(tableRows()[3].avgMs, 4.0);
  emit chart->periodCleared();
  EXPECT_TRUE(w->period().whole());

  w->setPeriod(10'000, 20'000);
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

TEST_F(WatchPeriodWindow, ASavedReportOpensAsItWasAndStartWatchesItsTargetAgain) {
  QTemporaryDir dir;
  const QString saved = dir.filePath("watch.json"), again = dir.filePath("again.json");
  WatchRequest request;
  request.host = "10.0.4.2";
  request.protocol = {platform::ProbeKind::Udp, 33500};
  request.intervalS = 0.5;
  w->watch(request);
  roundsUpTo(6);
  ASSERT_TRUE(w->saveReport(saved));

  WatchFrm opened(platform::Platform{fp, fp, fp, &probes}, &clock);
  std::vector<QString> failures;
  WatchFrm::SaveDialogs dialogs;
  dialogs.openFailure = [&](QWidget*, const QString& m) { failures.push_back(m); };
  dialogs.chooseReport = [&](QWidget*) { return saved; };
  opened.setSaveDialogs(dialogs);
  opened.show();
  opened.findChild<QPushButton*>("WatchOpen")->click();
  EXPECT_TRUE(failures.empty());
  ASSERT_TRUE(opened.savedReport());
  EXPECT_EQ(cells(opened), cells(*w));
  EXPECT_TRUE(opened.windowTitle().startsWith("10.0.4.2 - Saved Report 20"))
      << opened.windowTitle().toStdString();
  EXPECT_TRUE(opened.findChild<QLabel*>("WatchStatus")
                  ->text()
                  .startsWith("Saved report of 10.0.4.2 (10.0.4.2): 6 rounds"));
  // Saved again, it is the same file, probe by probe.
  ASSERT_TRUE(opened.saveReport(again));
  EXPECT_EQ(contentOf(again), contentOf(saved));
  EXPECT_FALSE(opened.engine().started());

  // A file that is no report, or a damaged one: a message, and the saved
  // report stays as it was.
  const QString title = opened.windowTitle();
  const std::vector<QString> before = cells(opened);
  QByteArray damaged = contentOf(saved);
  damaged.chop(40);
  const struct {
    QByteArray content;
    const char* says;
  } bad[] = {
      {"hop,host\n1,r1\n", "it is not JSON"},
      {R"({"format": "other", "version": 1})", "its \"format\" is not"},
      {damaged, "The report is damaged at byte"},
  };
  for (const auto& b : bad) {
    const QString path = dir.filePath("bad.json");
    write(path, b.content);
    failures.clear();
    EXPECT_FALSE(opened.openReport(path)) << b.says;
    ASSERT_EQ(failures.size(), 1u) << b.says;
    EXPECT_TRUE(failures[0].contains(b.says)) << failures[0].toStdString();
    EXPECT_EQ(opened.windowTitle(), title);
    EXPECT_EQ(cells(opened), before);
  }
  failures.clear();
  EXPECT_FALSE(opened.openReport(dir.filePath("none.json")));
  EXPECT_EQ(failures.size(), 1u);

  // Start watches the same target, the same way.
  opened.WatchStartClick();
  for (int i = 0; i < 100 && !opened.engine().started(); ++i) {
    QCoreApplication::processEvents();
    opened.catchUp();
  }
  ASSERT_TRUE(opened.engine().started());
  EXPECT_FALSE(opened.savedReport());
  EXPECT_EQ(opened.engine().target().text(), "10.0.4.2");
  EXPECT_EQ(opened.session().protocol(), request.protocol);
  EXPECT_DOUBLE_EQ(opened.engine().requestedIntervalS(), 0.5);
}

}  // namespace

/*
 * Drives the watch window against scripted echoes, a fake name lookup and a clock the tests
 * advance by hand. The echo script plays a route on the prober's worker threads; its answers reach
 * the window while settle() runs the event loop and calls catchUp(). rounds() builds on that,
 * waiting for the answers before it moves the clock on. The tests then read what a user would see:
 * table, status line, chart and reports. A window has to be gone, and finishClosedWatches()
 * called, before the fakes it was given are destroyed.
 */
#include "app/watch/watch_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <functional>

#include "app/watch/watch_chart.h"
#include "app/watch/watch_table_model.h"
#include "tests/mock/fake_platform.h"
#include "tests/support/window_fixture.h"
#include "tests/watch/scripted_echo.h"
#include "tests/watch/watch_engine_fixture.h"

namespace {

using namespace std::chrono_literals;
using watchtest::ScriptedAnswer;

// A route of three routers to 10.0.4.2 (or fd00:4::2): router k answers
// from 10.0.k.1, in k milliseconds; `silentHop` never answers.
class WatchWindow : public ::testing::Test {
 protected:
  fake::FakePlatform fp;
  watchtest::ScriptedEcho echo;
  watchtest::ManualClock clock;
  // Read by the prober's workers.
  std::atomic<int> silentHop{0};
  std::atomic<int> lossyHop{0};  // loses its second echo, and every fourth after it
  // Counts the echoes to lossyHop alone, over the whole test; a reset of the watch does not set it
  // back.
  std::atomic<int> lossyEchoes{0};
  // Not atomic, though the workers read it through at(). Change it only while no watch is probing,
  // as the test of both families does.
  bool six = false;
  // Null until open(), so the helpers below that read the window need open() first.
  std::unique_ptr<WatchFrm> w;

  void SetUp() override {
    fp.hostsByAddr[address(1)] = {"r1.lab", {}, {}};
    fp.hostsByName["dest.lab"] = {"dest.lab", {}, {{10, 0, 4, 2}}};
    // The script reads silentHop and lossyHop at each echo, so a test may change them while a
    // watch runs. Both are checked before the destination's answer, which lets hop 4 itself lose
    // echoes. Of the counted echoes, numbers 2, 6 and 10 leave a remainder of 2 and are lost. Hops
    // past 4 also get the destination's answer, since a larger TTL still reaches it.
    echo.answer = [this](int hop) -> ScriptedAnswer {
      if (hop == silentHop) return {};
      if (hop == lossyHop && ++lossyEchoes % 4 == 2) return {};
      if (hop >= 4) return {platform::IP_SUCCESS_, at(4, 2), 4};
      return {platform::IP_TTL_EXPIRED_TRANSIT_, at(hop, 1), static_cast<uint32_t>(hop)};
    };
  }
  // The window goes first and its probes are finished next, both while echo and clock still exist.
  void TearDown() override {
    w.reset();
    finishClosedWatches();
  }

  static uint32_t address(uint8_t hop) {
    const uint8_t b[4] = {10, 0, hop, 1};
    uint32_t a;
    std::memcpy(&a, b, 4);
    return a;
  }
  net::WatchAddress at(int net, int host) const {
    const std::string text = six ? "fd00:" + std::to_string(net) + "::" + std::to_string(host)
                                 : "10.0." + std::to_string(net) + "." + std::to_string(host);
    return *net::parseWatchAddress(text);
  }

  WatchFrm& open() {
    // The new window is built before the assignment lets go of an old one; reset w first where the
    // two must not overlap.
    w = std::make_unique<WatchFrm>(platform::Platform{fp, fp, echo}, &clock);
    w->show();
    return *w;
  }
  template <class T = QWidget>
  T* get(const char* name) const {
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // Lets the workers' answers in until `done` holds (at most five seconds).
  bool settle(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      w->catchUp();
    }
    // If done() holds from the start, the loop makes no pass, and this call is the one that brings
    // the window up to date.
    w->catchUp();
    return done();
  }
  // Every probe of hops that answer has its answer.
  bool answered() const {
    // False until the destination is known, because the number of rows is not settled before that.
    // A probe counted as lost is as good as answered. The silent and the lossy hop are left out:
    // their losses show only after the clock has moved on, so waiting for them here would run into
    // the time limit.
    const net::WatchEngine& e = w->engine();
    if (e.rounds() == 0 || e.destinationHop() == 0) return false;
    for (int h = 1; h <= e.rowCount(); ++h)
      if (h != silentHop && h != lossyHop &&
          e.hop(h).received() + e.hop(h).lost() < e.hop(h).sent())
        return false;
    return true;
  }
  // Runs until `n` rounds a second apart have been sent, each answered
  // before the next.
  void rounds(int n) {
    // The first round comes without moving the clock. For n = 3, passes 0 and 1 each advance it a
    // second and pass 2 returns; one pass is to spare. A failed ASSERT_TRUE leaves only this
    // helper, and the calling test goes on.
    for (int guard = 0; guard <= n; ++guard) {
      ASSERT_TRUE(settle([&] { return answered(); }));
      if (w->engine().rounds() >= n) return;
      clock.advance(1s);
      w->catchUp();
    }
    FAIL() << "rounds did not follow the clock";
  }
  std::string cell(int row, int column) const {
    auto* model = get<QTableView>("WatchTable")->model();
    return model->data(model->index(row, column)).toString().toStdString();
  }
  QVariant cellRole(int row, int column, int role) const {
    auto* model = get<QTableView>("WatchTable")->model();
    return model->data(model->index(row, column), role);
  }
};

TEST_F(WatchWindow, StartsWithItsControlsAndOneSecond) {
  open();
  const struct {
    const char* name;
    const char* caption;
  } buttons[] = {{"WatchStart", "&Start"},
                 {"WatchPause", "Pause"},
                 {"WatchReset", "Reset"},
                 {"WatchSave", "Save Report\u2026"},
                 {"WatchCopy", "Copy"}};
  for (const auto& b : buttons) {
    EXPECT_EQ(get<QPushButton>(b.name)->text(), QString::fromUtf8(b.caption)) << b.name;
    EXPECT_FALSE(get<QPushButton>(b.name)->accessibleName().isEmpty()) << b.name;
  }
  auto* interval = get<QDoubleSpinBox>("WatchInterval");
  EXPECT_DOUBLE_EQ(interval->value(), 1.0);
  EXPECT_DOUBLE_EQ(interval->minimum(), 0.2);
  EXPECT_DOUBLE_EQ(interval->maximum(), 60.0);
  for (const char* name : {"WatchHost", "WatchTable", "WatchChart", "WatchInterval"})
    EXPECT_FALSE(get(name)->accessibleName().isEmpty()) << name;
  EXPECT_EQ(w->objectName(), "WatchFrm");
}

TEST_F(WatchWindow, WatchesEveryHopOfTheRouteForEitherFamily) {
  for (bool v6 : {false, true}) {
    SCOPED_TRACE(v6 ? "IPv6" : "IPv4");
    six = v6;
    open();
    w->watch(v6 ? "fd00:4::2" : "10.0.4.2");
    rounds(3);
    ASSERT_EQ(get<QTableView>("WatchTable")->model()->rowCount(), 4);
    EXPECT_EQ(cell(0, WatchTableModel::Hop), "1");
    for (int row = 0; row < 4; ++row) {
      EXPECT_EQ(cell(row, WatchTableModel::Loss), "0.0") << row;
      EXPECT_EQ(cell(row, WatchTableModel::Sent), "3") << row;
    }
    // Row 2 is hop 3, which the script answers in 3 ms.
    EXPECT_EQ(cell(2, WatchTableModel::Best), "3.0");
    EXPECT_EQ(cell(3, WatchTableModel::Host), at(4, 2).text());
    if (!v6) {
      // The reverse name, looked up once for all the rounds.
      ASSERT_TRUE(settle([&] { return cell(0, WatchTableModel::Host) == "r1.lab (10.0.1.1)"; }));
      EXPECT_EQ(fp.count("WSAAsyncGetHostByAddr"), 4);
    }
    EXPECT_EQ(get<QTableView>("WatchTable")->model()->headerData(2, Qt::Horizontal).toString(),
              "Loss %");
    w.reset();
    finishClosedWatches();
  }
}

TEST_F(WatchWindow, SaysSoWhenTheEchoServiceCannotBeOpened) {
  echo.noIpv6 = true;
  open();
  w->watch("fd00:4::2");
  // Waits for a loss on hop 1 because answered() needs a destination hop, and no answer can reveal
  // one here.
  ASSERT_TRUE(settle([&] { return w->engine().hop(1).lost() > 0; }));
  const std::string status = get<QLabel>("WatchStatus")->text().toStdString();
  EXPECT_NE(status.find("The echo service cannot be opened"), std::string::npos) << status;
}

TEST_F(WatchWindow, ANameIsLookedUpWithoutWaitingIpv4First) {
  fp.addrInfoByName["dest.lab"] = fake::addrInfo("dest.lab", {"fd00:4::2", "10.0.4.2"});
  fp.addrInfoByName["v6only.lab"] = fake::addrInfo("v6only.lab", {"fd00:4::2"});
  open();
  // Holds the lookup open, so the test can see that watch() returns with the engine not yet
  // started. The request is then completed by hand, and later ones are answered by the fake again.
  fp.answerAddrInfo = false;
  w->watch("dest.lab");
  EXPECT_FALSE(w->engine().started());
  const auto pending = fp.pendingAddrInfo();
  ASSERT_EQ(pending.size(), 1u);
  fp.completeAddrInfo(pending[0], fp.addrInfoByName["dest.lab"]);
  fp.answerAddrInfo = true;
  ASSERT_TRUE(settle([&] { return w->engine().started(); }));
  // The lookup listed the IPv6 address first, yet the IPv4 one is watched.
  EXPECT_EQ(w->engine().target().text(), "10.0.4.2");

  w->watch("v6only.lab");
  ASSERT_TRUE(settle([&] { return w->engine().target().text() == "fd00:4::2"; }));

  w->watch("nowhere.lab");
  ASSERT_TRUE(settle([&] { return get<QLabel>("WatchStatus")->text().contains("No address"); }));

  // A layer without the address lookup still finds the IPv4 address.
  fp.onAsyncAddrInfo = [](const char*) -> platform::HANDLE { return 0; };
  w->watch("dest.lab");
  ASSERT_TRUE(settle([&] { return w->engine().running(); }));
  EXPECT_EQ(w->engine().target().text(), "10.0.4.2");
}

TEST_F(WatchWindow, LossAtASilentRouterIsMutedAndTheDestinationsStandsOut) {
  silentHop = 2;
  open();
  w->watch("10.0.4.2");
  rounds(3);
  clock.advance(3s);  // the last round's silent probe runs out
  w->catchUp();
  EXPECT_EQ(cell(1, WatchTableModel::Loss), "100.0");
  EXPECT_EQ(cell(1, WatchTableModel::Last), "-");
  EXPECT_TRUE(cellRole(1, WatchTableModel::Loss, Qt::ToolTipRole).toString().contains("forwards"));
  EXPECT_EQ(cellRole(1, WatchTableModel::Loss, Qt::ForegroundRole).value<QColor>(),
            QApplication::palette().color(QPalette::Disabled, QPalette::Text));
  EXPECT_EQ(cell(3, WatchTableModel::Loss), "0.0");

  // Now the destination loses one in four.
  silentHop = 0;
  lossyHop = 4;
  // Drops the earlier rounds from the figures. Of the next four echoes to hop 4 the second is
  // lost, 1 of 4, hence 25.0.
  w->WatchResetClick();
  rounds(4);
  clock.advance(3s);
  w->catchUp();
  EXPECT_EQ(cell(3, WatchTableModel::Loss), "25.0");
  EXPECT_TRUE(cellRole(3, WatchTableModel::Loss, Qt::FontRole).value<QFont>().bold());
}

TEST_F(WatchWindow, PauseAndReset) {
  open();
  w->watch("10.0.4.2");
  rounds(2);
  auto* pause = get<QPushButton>("WatchPause");
  pause->click();
  EXPECT_EQ(pause->text(), "Resume");
  const int echoes = echo.echoes.load();
  // At the starting interval of one second, this would bring further rounds if the watch were not
  // paused.
  clock.advance(5s);
  w->catchUp();
  EXPECT_EQ(echo.echoes.load(), echoes);
  EXPECT_TRUE(get<QLabel>("WatchStatus")->text().contains("paused"));
  pause->click();
  EXPECT_EQ(pause->text(), "Pause");
  ASSERT_TRUE(settle([&] { return w->engine().rounds() == 3; }));

  get<QPushButton>("WatchReset")->click();
  // Read before catchUp(), which sends the new first round.
  EXPECT_EQ(w->engine().hop(1).sent(), 0);
  w->catchUp();
  EXPECT_EQ(w->engine().rounds(), 1);  // a first round again, at once
}

TEST_F(WatchWindow, ChartShowsTheDestinationWithASummaryForScreenReaders) {
  open();
  w->watch("10.0.4.2");
  rounds(3);
  auto* chart = get<WatchChart>("WatchChart");
  const QString d = chart->accessibleDescription();
  EXPECT_TRUE(d.startsWith("Hop 4 (10.0.4.2)")) << d.toStdString();
  EXPECT_TRUE(d.contains("minimum 4.0 ms, average 4.0 ms, maximum 4.0 ms, 0 of 3 probes lost"))
      << d.toStdString();
  // The largest time is 4.0 ms, and the scale rounds it up to 5.
  EXPECT_DOUBLE_EQ(chart->scaleMs(), 5);

  // Picking a row charts that hop.
  get<QTableView>("WatchTable")->selectRow(0);
  w->catchUp();
  EXPECT_TRUE(chart->accessibleDescription().startsWith("Hop 1"))
      << chart->accessibleDescription().toStdString();
}

// The plot is 344 pixels wide for the last 300 seconds. With now at 400, x = 56 stands for second
// 100, and second 250 falls on 56 + 150 / 300 * 344 = 228. The start is 14:00:00 UTC, so second
// 250 reads 14:04:10. At x = 398 the pointer is under two seconds from the last sample and still
// picks it; x = 300 is about second 313, over a minute from any sample, and gives no text. The
// lost probe is left out of the average: (12.25 + 4) / 2 = 8.125.
TEST(WatchChartHover, ShowsTheTimeAndValueUnderThePointer) {
  WatchChart chart;
  chart.resize(412, 200);  // a plot from x = 56 to x = 400
  net::SampleRing ring;
  ring.push({100, 12.25f, false});
  ring.push({250, 0, true});
  ring.push({400, 4.0f, false});
  const auto start = std::chrono::system_clock::from_time_t(1797775200);
  chart.setSamples(ring, 400, start, "Hop 2");
  // The hover text shows local time, so the zone is fixed to make the expected texts hold on any
  // machine. It stays set for later tests in this process.
  setenv("TZ", "UTC0", 1);
  tzset();
  const struct {
    int x;
    const char* text;
  } cases[] = {{400, "14:06:40  4.0 ms"},
               {398, "14:06:40  4.0 ms"},
               {228, "14:04:10  lost"},
               {56, "14:01:40  12.3 ms"},
               {300, ""}};
  for (const auto& c : cases) EXPECT_EQ(chart.hoverText(c.x).toStdString(), c.text) << c.x;
  EXPECT_EQ(chart.summary().toStdString(),
            "Hop 2, last 5 minutes: minimum 4.0 ms, average 8.1 ms, maximum 12.3 ms, 1 of 3 "
            "probes lost.");
  EXPECT_DOUBLE_EQ(chart.scaleMs(), 20);
}

TEST_F(WatchWindow, SaysWhenALongRouteRaisesTheInterval) {
  echo.answer = [this](int hop) -> ScriptedAnswer {
    if (hop >= 25) return {platform::IP_SUCCESS_, at(4, 2), 4};
    return {platform::IP_TTL_EXPIRED_TRANSIT_, at(hop, 1), 1};
  };
  open();
  get<QDoubleSpinBox>("WatchInterval")->setValue(0.2);
  w->watch("10.0.4.2");
  // rounds() cannot be used, as it waits for a known destination. Each pass waits for hop 1 alone
  // and then moves the clock on, four times at most.
  for (int r = 0; r < 4 && w->engine().destinationHop() == 0; ++r) {
    ASSERT_TRUE(settle([&] { return w->engine().hop(1).received() == w->engine().rounds(); }));
    clock.advance(1s);
    w->catchUp();
  }
  ASSERT_EQ(w->engine().destinationHop(), 25);
  w->catchUp();
  // A round of 25 probes at 100 a second takes 25 / 100 = 0.25 s, more than the 0.2 s asked for.
  const std::string status = get<QLabel>("WatchStatus")->text().toStdString();
  EXPECT_NE(status.find("Interval raised to 0.25 s: the ICMP helper sends at most 100 probes a "
                        "second."),
            std::string::npos)
      << status;
}

// Zero still gets a scale of 1, and a value already on a step keeps it: 1 stays 1 while 1.01 goes
// to 2. The steps repeat in each decade, so 0.3 gives 0.5 and 260 gives 500.
TEST(WatchChartScale, RoundsUpToOneTwoOrFive) {
  const struct {
    double in, out;
  } cases[] = {{0, 1}, {0.3, 0.5}, {1, 1}, {1.01, 2}, {4.4, 5}, {7, 10}, {12, 20}, {260, 500}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(WatchChart::roundedScale(c.in), c.out) << c.in;
}

TEST_F(WatchWindow, ClosingEndsItsProbesAtOnce) {
  echo.answer = [](int) { return ScriptedAnswer{platform::IP_REQ_TIMED_OUT_, {}, 0, true}; };
  open();
  w->watch("10.0.4.2");
  // No events are processed here: watch() alone has to get the ten probes going on the worker
  // threads. The wait ends after about five seconds at the latest.
  for (int i = 0; i < 500 && echo.underway.load() < 10; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(echo.underway.load(), 10);
  QElapsedTimer t;
  t.start();
  w->close();
  w.reset();
  // Measured while the ten echoes are still held, so closing must not wait for them.
  EXPECT_LT(t.elapsed(), 500);
  const int echoes = echo.echoes.load();
  // The held echoes have to be let go first, since finishClosedWatches() is expected to leave none
  // underway.
  echo.release();
  finishClosedWatches();
  EXPECT_EQ(echo.underway.load(), 0);
  EXPECT_EQ(echo.echoes.load(), echoes);
  EXPECT_EQ(echo.opened.load(), echo.closed.load());
}

TEST_F(WatchWindow, DrawsAtMostTenTimesASecond) {
  open();
  w->watch("10.0.4.2");
  // Rounds every few milliseconds, each with its answers: the window draws
  // on its own timer, however many come.
  const int from = w->refreshes();
  QElapsedTimer t;
  t.start();
  // The limit of a second is real time, while the watch's own clock jumps a second in each pass
  // and makes a new round due.
  while (t.elapsed() < 1000) {
    clock.advance(1s);
    w->pollNow();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  EXPECT_GT(w->engine().rounds(), 20);
  EXPECT_GT(w->refreshes() - from, 0);
  // Ten draws in the second, and one more for a timer tick at its edge.
  EXPECT_LE(w->refreshes() - from, 11);
}

TEST_F(WatchWindow, ReportsGoToTheClipboardAndToFilesByTheirExtension) {
  open();
  w->watch("10.0.4.2");
  rounds(2);
  get<QPushButton>("WatchCopy")->click();
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith("Target:   10.0.4.2\nAddress:  10.0.4.2\n"))
      << copied.toStdString();
  EXPECT_TRUE(copied.contains("Rounds:   2\n"));

  QTemporaryDir dir;
  // The extension is matched whatever its case, and a name without one gets the plain text report.
  const struct {
    const char* file;
    const char* begins;
  } cases[] = {{"r.txt", "Target:   "},
               {"r.CSV", "target,address,start"},
               {"r.json", "{\n  \"format\""},
               {"r", "Target:   "}};
  for (const auto& c : cases) {
    const QString path = dir.filePath(c.file);
    ASSERT_TRUE(w->saveReport(path)) << c.file;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith(c.begins)) << c.file;
  }
  QString error;
  // The folder does not exist, so the save has to fail and say why.
  EXPECT_FALSE(w->saveReport(dir.filePath("missing/r.txt"), &error));
  EXPECT_FALSE(error.isEmpty());
}

// The pages' Watch buttons open a watch of the host in their field.
class WatchButtons : public ::testing::Test, public support::WindowFixture {
 protected:
  watchtest::ScriptedEcho echo;
  // The buttons open windows the fixture holds no pointer to, so they are found by object name.
  // They must go here: echo, a member of this class, is destroyed before the base class's main
  // window.
  void TearDown() override {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == "WatchFrm") delete top;
    finishClosedWatches();
  }
};

TEST_F(WatchButtons, OnPingAndTrace) {
  const struct {
    int page;
    const char* field;
    const char* button;
  } cases[] = {{4, "PingHost", "WatchPing"}, {5, "TraceCmd", "WatchTrace"}};
  openShown();
  // Sends the probes of watches to the scripted echo; it has to be set before a button opens one.
  window->setWatchLayer(platform::Platform{fp, fp, echo});
  for (const auto& c : cases) {
    showPage(c.page);
    // The blanks around the address must not reach the watch.
    type(c.field, " 10.0.4.2 ");
    click(c.button);
    WatchFrm* opened = nullptr;
    // A watch closed in the pass before may still be listed; asking for a visible one finds the
    // window just opened.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<WatchFrm*>(top); f && f->isVisible() && f->engine().started())
        opened = f;
    ASSERT_NE(opened, nullptr) << c.button;
    EXPECT_EQ(opened->findChild<QLineEdit*>("WatchHost")->text(), "10.0.4.2");
    EXPECT_EQ(opened->engine().target().text(), "10.0.4.2");
    opened->close();
  }
}

}  // namespace

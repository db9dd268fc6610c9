// What a user sees while a run blocks on the network: every line a page has
// written is on screen while the wait that follows it lasts (up to 10
// seconds per echo or probe, 35 seconds for a finger answer), and the box
// is drawn no more often than lines come, however often the page asks.
// The window runs as the program runs it: behind the responsive layer, whose
// waits process the window's events.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <chrono>
#include <set>
#include <thread>

#include "tests/app/pages/page_fixture.h"

namespace probe {
namespace {

using namespace std::chrono_literals;
using platform::IcmpEchoReply;
using platform::IpOptionInformation;
using platform::SocketSet;
using platform::TimeVal;

// The text of a box each time its text area was drawn.
class PaintLog : public QObject {
 public:
  explicit PaintLog(OutputBox* box) : box_(box) { box->viewport()->installEventFilter(this); }
  ~PaintLog() override { box_->viewport()->removeEventFilter(this); }
  std::string lastDrawn() const {
    return drawn_.empty() ? std::string("(never drawn)") : drawn_.back();
  }
  size_t paints() const { return drawn_.size(); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) drawn_.push_back(box_->text().toStdString());
    return false;
  }

 private:
  OutputBox* box_;
  std::vector<std::string> drawn_;
};

struct PaintCase {
  const char* name;
  int tab;
  const char* hostField;
  const char* host;
  const char* modeBox;  // null: the page has no mode
  bool service;
  const char* box;
  const char* go;
  std::set<std::string> held;  // the calls the run waits in
  size_t waits;                // how many of them are held and looked at
};
void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.name; }

// How often a widget was drawn.
struct PaintCounter : QObject {
  explicit PaintCounter(QWidget* w) : watched(w) { w->installEventFilter(this); }
  ~PaintCounter() override { watched->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
  QWidget* watched;
  size_t count = 0;
};

// A wait seen held: what the box showed then, and what the run had written.
struct SeenAtWait {
  std::string drawn, written;
};

class DrawnWhileWaiting : public ::testing::TestWithParam<PaintCase>,
                          public support::WindowFixture {
 protected:
  DrawnWhileWaiting() {
    fp.hostsByName["fakehost"] = fake::host("fakehost", {}, {{192, 168, 7, 2}});
    fp.hostsByName["target"] = fake::host(kPeerName, {}, {{10, 0, 0, 9}});
    fp.hostsByName["server"] = fake::host("server.lab", {}, {{10, 0, 0, 2}});
    // Every echo and answer times out; a trace stops at its second probe.
    fp.onSelect = [](SocketSet*, SocketSet*, SocketSet*, const TimeVal*) { return 0; };
    fp.onIcmpSendEcho = [](uint32_t, const IpOptionInformation*, IcmpEchoReply*) -> uint32_t {
      return 0;
    };
    fp.onSetsockopt = [this](platform::SOCKET, int32_t level, int32_t, int32_t value) {
      if (level != platform::IPPROTO_IP_ || value < 2) return 0;
      fp.lastError = 10022;
      return -1;
    };
    fp.holdBound = 5000ms;
  }

  // Holds the case's first `waits` waits one after the other; at each one,
  // gives the window up to a generous bound to draw what was written, then
  // lets the call go on. Returns once the run has ended.
  std::vector<SeenAtWait> runHoldingWaits(OutputBox* box, const PaintLog& log) {
    const PaintCase& c = GetParam();
    std::vector<SeenAtWait> seen;
    QElapsedTimer heldFor;
    bool inHold = false;
    fp.holdCalls(c.held);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!fp.heldNow()) return;
      if (!inHold) {
        inHold = true;
        heldFor.start();
      }
      const std::string written = box->text().toStdString();
      if (log.lastDrawn() != written && heldFor.elapsed() < 1000) return;
      seen.push_back({log.lastDrawn(), written});
      inHold = false;
      fp.releaseHeld();
      // Hold the next wait only once this one has gone on.
      for (int i = 0; i < 1000 && fp.heldNow(); ++i) std::this_thread::sleep_for(1ms);
      if (seen.size() < c.waits) fp.holdCalls(c.held);
    });
    poll.start(1);
    get<QLineEdit>(c.hostField)->setText(c.host);
    if (c.modeBox) get<QCheckBox>(c.modeBox)->setChecked(c.service);
    get<QPushButton>(c.go)->click();
    fp.releaseHeld();
    return seen;
  }
};

TEST_P(DrawnWhileWaiting, EveryLineIsOnScreenDuringTheWaitAfterIt) {
  const PaintCase& c = GetParam();
  openShown(Exit::Recorded, Layer::Responsive);
  showPage(c.tab);
  auto* box = get<OutputBox>(c.box);
  ASSERT_NE(box, nullptr);
  PaintLog log(box);

  const std::vector<SeenAtWait> seen = runHoldingWaits(box, log);

  ASSERT_EQ(seen.size(), c.waits);
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i].drawn, seen[i].written) << "wait " << i;
}

TEST_P(DrawnWhileWaiting, TheBoxIsDrawnAtMostOncePerWriteAndAloneAfterTheFirst) {
  const PaintCase& c = GetParam();
  openShown(Exit::Recorded, Layer::Responsive);
  showPage(c.tab);
  auto* box = get<OutputBox>(c.box);
  ASSERT_NE(box, nullptr);
  PaintLog log(box);
  size_t writes = 0;
  QObject::connect(box, &OutputBox::textChanged, [&] { ++writes; });
  PaintCounter tabControl(tabs());

  runHoldingWaits(box, log);
  // The last lines, written after the last wait, are drawn a frame later.
  const std::string written = box->text().toStdString();
  QElapsedTimer settling;
  settling.start();
  for (int i = 0; i < 1000 && log.lastDrawn() != written && settling.elapsed() < 1000; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(1ms);
  }

  EXPECT_EQ(log.lastDrawn(), written);
  EXPECT_LE(log.paints(), writes) << written;
  // Behind the box, the tab control is drawn where the run changes a caption
  // or a field: as it starts and as it ends, never for a line.
  EXPECT_LE(tabControl.count, 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, DrawnWhileWaiting,
    ::testing::Values(
        PaintCase{"RawPing",
                  4,
                  "PingHost",
                  "target",
                  "Check2",
                  false,
                  "Progress",
                  "Go_Ping",
                  {"select"},
                  4},
        PaintCase{"ServicePing",
                  4,
                  "PingHost",
                  "target",
                  "Check2",
                  true,
                  "Progress",
                  "Go_Ping",
                  {"IcmpSendEcho"},
                  4},
        PaintCase{"RawTrace",
                  5,
                  "TraceCmd",
                  "target",
                  "Check1",
                  false,
                  "TraceText",
                  "GoTrace",
                  {"select"},
                  2},
        PaintCase{"ServiceTrace",
                  5,
                  "TraceCmd",
                  "target",
                  "Check1",
                  true,
                  "TraceText",
                  "GoTrace",
                  {"IcmpSendEcho"},
                  4},
        PaintCase{"Finger",
                  2,
                  "FingerCmd",
                  "root@server",
                  nullptr,
                  false,
                  "FingerText",
                  "GoFinger",
                  {"connect", "select"},
                  2},
        PaintCase{"Lookup", 3, "Lookfor", "target", nullptr, false, "Namelook", "golook", {}, 0}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace probe

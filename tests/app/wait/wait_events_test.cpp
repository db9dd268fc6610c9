// The window on the fake layer behind the responsive layer, with a call that
// blocks until the test lets it go: what the window does meanwhile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "app/wait/network_wait.h"
#include "app/wait/responsive_platform.h"
#include "app/widgets/output_box.h"
#include "app/window/main_window.h"
#include "tests/mock/fake_platform.h"
#include "tests/support/window_fixture.h"

namespace {

using namespace std::chrono_literals;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// One run that waits, and the call in which it waits.
struct WaitCase {
  const char* name;
  int tab;
  const char* field;
  const char* text;
  const char* modeBox;  // nullptr: the page has none
  bool service;
  const char* go;
  const char* box;
  const char* held;
  const char* afterStop;  // how the run ends after a Stop; nullptr: no Stop
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

// The echo service never looks at the stop flag.
const WaitCase kWaits[] = {
    {"RawPing", 4, "PingHost", "target", "Check2", false, "Go_Ping", "Progress", "select",
     "\r\nEnd ping: 1 packets sent, 0 received"},
    {"ServicePing", 4, "PingHost", "target", "Check2", true, "Go_Ping", "Progress", "IcmpSendEcho",
     "\r\nPing end. "},
    {"RawTrace", 5, "TraceCmd", "target", "Check1", false, "GoTrace", "TraceText", "select",
     "\r\nTrace route end: 0 hops found."},
    {"ServiceTrace", 5, "TraceCmd", "target", "Check1", true, "GoTrace", "TraceText",
     "IcmpSendEcho", "\r\nTrace route end. Found hops:  = 1"},
    {"FingerConnect", 2, "FingerCmd", "root@target", nullptr, false, "GoFinger", "FingerText",
     "connect", nullptr},
    {"FingerAnswer", 2, "FingerCmd", "root@target", nullptr, false, "GoFinger", "FingerText",
     "select", nullptr},
    {"LocalAddress", 4, "PingHost", "target", "Check2", false, "Go_Ping", "Progress",
     "gethostbyname", "\r\nEnd ping: 1 packets sent, 0 received"},
};

struct PaintCounter : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

void say(const char* text) {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

class HeldWait : public ::testing::TestWithParam<WaitCase>, public support::WindowFixture {
 protected:
  HeldWait() {
    fp.hostsByName["fakehost"] = fake::host("fakehost", {}, {{192, 168, 7, 2}});
    fp.hostsByName["target"] = fake::host("target.example", {}, {{10, 0, 0, 9}});
  }

  // `exit`: Real, the program really ends on Exit (in a child process only).
  Mainfrm& openWindow(Exit exit = Exit::Recorded) { return openShown(exit, Layer::Responsive); }

  template <class T = QPushButton>
  T* find(const char* name) {
    auto* w = get<T>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  std::string box(const char* name) { return find<OutputBox>(name)->text().toStdString(); }
  std::string caption(const char* name) { return find(name)->text().toStdString(); }

  // Starts the case's run with its call held; `during` runs once the call
  // blocks, and the call is let go after it when `release`. Returns once the
  // run has ended.
  void runHeld(const std::function<void()>& during, bool release = true) {
    const WaitCase& c = GetParam();
    fp.holdCalls({c.held});
    bool ran = false;
    auto* poll = new QTimer(window.get());
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
      if (!fp.heldNow()) return;
      poll->stop();
      ran = true;
      during();
      if (release) fp.releaseHeld();
    });
    poll->start(1);
    run();
    delete poll;
    EXPECT_TRUE(ran) << "the run never waited in " << c.held;
  }

  void run() {
    const WaitCase& c = GetParam();
    showPage(c.tab);
    find<QLineEdit>(c.field)->setText(c.text);
    if (c.modeBox) find<QCheckBox>(c.modeBox)->setChecked(c.service);
    find(c.go)->click();
  }
};

// The other pages' buttons, and every Go, clicked while a run waits.
struct Click {
  const char* button;
  int tab;
};
const Click kClicks[] = {
    {"GoServices", 0}, {"ClearServices", 0}, {"Cancel", 1},   {"Go", 1},         {"AboutB", 1},
    {"GoFinger", 2},   {"ClsFinger", 2},     {"golook", 3},   {"ClearNLook", 3}, {"Go_Ping", 4},
    {"CancelPing", 4}, {"GoTrace", 5},       {"ClrTrace", 5},
};

TEST_P(HeldWait, ButtonsOfEveryPageDuringTheWait) {
  const WaitCase& c = GetParam();
  openWindow();
  // The same run without clicks, for its text.
  run();
  const std::string alone = box(c.box);
  const int16_t pingStop = window->state().PingStop;
  const int16_t traceStop = window->state().TraceStop;

  find<QLineEdit>("Lookfor")->setText("somewhere");
  runHeld([&] {
    const size_t callsBefore = fp.calls.size();
    for (const Click& k : kClicks) {
      // The page's own Clear/Stop is a case of its own.
      if (k.tab == c.tab && std::string(k.button) != c.go) continue;
      showPage(k.tab);
      find(k.button)->click();
      QApplication::processEvents();
      EXPECT_TRUE(fp.heldNow()) << k.button;
    }
    // Every Go refused: nothing reached the layer.
    EXPECT_EQ(fp.calls.size(), callsBefore);
    EXPECT_EQ(find<QLineEdit>("VersionName")->text(), "Fake sockets");  // Go_Info ran after Clear
    EXPECT_EQ(find<QLineEdit>("Lookfor")->text(), "");
    if (c.tab != 2) {
      EXPECT_EQ(box("FingerText"), "");
    }
    if (c.tab != 4) {
      EXPECT_EQ(caption("CancelPing"), "Stop");
    }
    if (c.tab != 5) {
      EXPECT_EQ(caption("ClrTrace"), "Stop");
    }
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "AboutFrm") {
        EXPECT_TRUE(w->isVisible());
        w->close();
      }
  });
  EXPECT_EQ(box(c.box), alone);
  if (c.tab == 4) {
    EXPECT_EQ(window->state().PingStop, pingStop);
  }
  if (c.tab == 5) {
    EXPECT_EQ(window->state().TraceStop, traceStop);
  }
}

// Between the two steps only the wait's own event processing runs.
TEST_P(HeldWait, PagesChangeAndRepaint) {
  openWindow();
  PaintCounter painted;
  runHeld(
      [&] {
        tabs()->setCurrentIndex(GetParam().tab == 3 ? 1 : 3);
        tabs()->currentWidget()->installEventFilter(&painted);
        QTimer::singleShot(100, [&] {
          EXPECT_TRUE(tabs()->currentWidget()->isVisible());
          EXPECT_GT(painted.count, 0);
          EXPECT_TRUE(fp.heldNow());
          fp.releaseHeld();
        });
      },
      false);
}

// The output box's context menu runs a loop of its own inside the wait's,
// and the call may end while it is open: the run goes on once the menu
// closes, and its box reads as it does without the menu.
TEST_P(HeldWait, AContextMenuOpenedDuringTheWaitLosesNothing) {
  const WaitCase& c = GetParam();
  openWindow();
  runHeld([] {});
  const std::string withoutMenu = box(c.box);
  bool menuSeen = false;
  bool callEndedUnderTheMenu = false;
  runHeld(
      [&] {
        QTimer::singleShot(0, [&] {
          QTimer::singleShot(0, [&] {
            fp.releaseHeld();
            QTimer::singleShot(200, [&] {
              callEndedUnderTheMenu = !fp.heldNow();
              if (QWidget* menu = QApplication::activePopupWidget()) {
                menuSeen = true;
                menu->close();
              }
            });
          });
          auto* target = find<OutputBox>(c.box);
          QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(5, 5),
                                 target->viewport()->mapToGlobal(QPoint(5, 5)));
          QCoreApplication::sendEvent(target->viewport(), &open);
        });
      },
      false);
  EXPECT_TRUE(menuSeen);
  EXPECT_TRUE(callEndedUnderTheMenu);
  EXPECT_EQ(box(c.box), withoutMenu);
}

// The pages with a Stop button: ping and trace.
class StopDuringTheWait : public HeldWait {};

TEST_P(StopDuringTheWait, TakesEffectAtOnceAndTheRunEndsWhereItWould) {
  const WaitCase& c = GetParam();
  openWindow();
  const char* stop = c.tab == 4 ? "CancelPing" : "ClrTrace";
  const int16_t& flag = c.tab == 4 ? window->state().PingStop : window->state().TraceStop;
  runHeld([&] {
    ASSERT_EQ(caption(stop), "Stop");
    find(stop)->click();
    EXPECT_EQ(caption(stop), "Clear");
    EXPECT_EQ(flag, -1);
    EXPECT_TRUE(fp.heldNow());
  });
  EXPECT_THAT(box(c.box), EndsWith(c.afterStop));
}

TEST_P(HeldWait, TheLayerRefusesEveryOtherCallDuringTheWait) {
  openWindow();
  runHeld([&] {
    const size_t callsBefore = fp.calls.size();
    platform::SocketApi& s = layer().sockets;
    EXPECT_EQ(s.socket(2, 1, 6), platform::INVALID_SOCKET);
    EXPECT_EQ(s.WSAGetLastError(), 10036);
    s.WSASetLastError(0);
    platform::SocketSet set{};
    EXPECT_EQ(s.select(0, &set, nullptr, nullptr, nullptr), platform::SOCKET_ERROR);
    EXPECT_EQ(s.WSAGetLastError(), 10036);
    EXPECT_EQ(s.gethostbyname("fakehost"), nullptr);
    char area[1024];
    EXPECT_EQ(layer().lookups.WSAAsyncGetHostByName(1, 1, "target", area, sizeof area), 0u);
    EXPECT_EQ(layer().icmp.IcmpSendEcho(1, 0, nullptr, 0, nullptr, area, sizeof area, 10), 0u);
    EXPECT_EQ(fp.calls.size(), callsBefore);
  });
}

TEST_P(HeldWait, CloseBoxEndsTheProgramWithoutTheWaitEnding) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // As the program runs: inside the application's event loop, which
        // ends when the last window has closed.
        QApplication::setQuitOnLastWindowClosed(true);
        fp.onCleanup = [] { say("cleanup"); };
        QTimer::singleShot(0, [&] {
          openWindow(Exit::Real);
          runHeld(
              [&] {
                QTimer::singleShot(2000, [] {
                  say("still running");
                  std::exit(3);
                });
                window->close();
              },
              false);
          say("the run went on");
          std::exit(4);
        });
        QApplication::exec();
        say("the event loop returned");
        std::exit(5);
      },
      ::testing::ExitedWithCode(0),
      testing::AllOf(HasSubstr("cleanup"), Not(HasSubstr("went on")), Not(HasSubstr("returned"))));
}

TEST_P(HeldWait, ExitEndsTheProgramWithoutTheWaitEnding) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        fp.onCleanup = [] { say("cleanup"); };
        openWindow(Exit::Real);
        runHeld(
            [&] {
              QTimer::singleShot(2000, [] {
                say("still running");
                std::exit(3);
              });
              find("ExitC")->click();
            },
            false);
        say("the run went on");
        std::exit(4);
      },
      ::testing::ExitedWithCode(0),
      testing::AllOf(HasSubstr("cleanup"), Not(HasSubstr("went on"))));
}

std::string caseName(const ::testing::TestParamInfo<WaitCase>& info) { return info.param.name; }

std::vector<WaitCase> withStop() {
  std::vector<WaitCase> out;
  for (const WaitCase& c : kWaits)
    if (c.afterStop) out.push_back(c);
  return out;
}

INSTANTIATE_TEST_SUITE_P(EveryWait, HeldWait, ::testing::ValuesIn(kWaits), caseName);
INSTANTIATE_TEST_SUITE_P(EveryWait, StopDuringTheWait, ::testing::ValuesIn(withStop()), caseName);

// A layer whose error code is per thread, like the real one.
class ThreadedErrors : public fake::FakePlatform {
 public:
  int32_t WSAGetLastError() override { return error_; }
  void WSASetLastError(int32_t error) override { error_ = error; }
  static inline thread_local int32_t error_ = 0;
};

// A wait started while one is under way runs nothing and says so, also in
// a release build; the layer above refuses the call with WSAEINPROGRESS.
TEST(NetworkWaitTest, ASecondWaitDuringOneRunsNothing) {
  NetworkWait wait;
  bool innerRan = false;
  bool innerAccepted = true;
  std::atomic<bool> go{false};
  QTimer::singleShot(0, [&] {
    innerAccepted = wait.run([&] { innerRan = true; });
    go = true;
  });
  const bool outerAccepted = wait.run([&] {
    for (int i = 0; i < 1000 && !go; ++i) std::this_thread::sleep_for(5ms);
  });
  EXPECT_TRUE(outerAccepted);
  EXPECT_TRUE(go);
  EXPECT_FALSE(innerAccepted);
  EXPECT_FALSE(innerRan);
  EXPECT_TRUE(wait.run([&] { innerRan = true; }));
  EXPECT_TRUE(innerRan);
}

TEST(ResponsiveSockets, TheCallRunsOnTheWorkerWithTheWindowsErrorCodeBothWays) {
  ThreadedErrors layer;
  ResponsivePlatform responsive(layer.platform());
  platform::SocketApi& s = responsive.platform().sockets;
  std::thread::id ranOn;
  int32_t errorAtStart = 0;
  layer.onSelect = [&](platform::SocketSet*, platform::SocketSet*, platform::SocketSet*,
                       const platform::TimeVal*) {
    ranOn = std::this_thread::get_id();
    errorAtStart = ThreadedErrors::error_;
    ThreadedErrors::error_ = 10060;
    return platform::SOCKET_ERROR;
  };
  s.WSASetLastError(10035);
  platform::SocketSet set{};
  EXPECT_EQ(s.select(0, &set, nullptr, nullptr, nullptr), platform::SOCKET_ERROR);
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_EQ(errorAtStart, 10035);
  EXPECT_EQ(s.WSAGetLastError(), 10060);
}

TEST(ResponsiveSockets, TheHostRecordOutlivesTheLayersOwn) {
  fake::FakePlatform layer;
  ResponsivePlatform responsive(layer.platform());
  platform::SocketApi& s = responsive.platform().sockets;
  // The layer's record lives on the thread that called, until that thread's
  // next call, which here is a readiness wait that scribbles on it.
  alignas(alignof(void*)) static thread_local char own[1024];
  layer.onGethostbyname = [&](const char*) -> platform::HostEnt* {
    platform::packHostEnt(fake::host("near.example", {"near"}, {{10, 1, 2, 3}, {10, 1, 2, 4}}), own,
                          sizeof own);
    return reinterpret_cast<platform::HostEnt*>(own);
  };
  layer.onSelect = [&](platform::SocketSet*, platform::SocketSet*, platform::SocketSet*,
                       const platform::TimeVal*) {
    std::memset(own, 0, sizeof own);
    return 0;
  };
  const platform::HostEnt* h = s.gethostbyname("near");
  ASSERT_NE(h, nullptr);
  platform::SocketSet set{};
  s.select(0, &set, nullptr, nullptr, nullptr);
  EXPECT_STREQ(h->h_name, "near.example");
  EXPECT_STREQ(h->h_aliases[0], "near");
  EXPECT_EQ(h->h_aliases[1], nullptr);
  ASSERT_NE(h->h_addr_list[1], nullptr);
  EXPECT_EQ(static_cast<uint8_t>(h->h_addr_list[1][3]), 4);
  EXPECT_EQ(h->h_addr_list[2], nullptr);
  EXPECT_EQ(h->h_length, 4);
}

}  // namespace

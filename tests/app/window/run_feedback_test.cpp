// While a run is under way the window shows the busy cursor, however the
// run ends; a Go refused meanwhile says whose run it is and changes nothing.
// The runs wait in a held call of the fake, behind the responsive layer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/window_fixture.h"

namespace {

using namespace std::chrono_literals;

std::optional<Qt::CursorShape> overrideShape() {
  const QCursor* c = QGuiApplication::overrideCursor();
  return c ? std::optional<Qt::CursorShape>(c->shape()) : std::nullopt;
}

class RunFeedback : public ::testing::Test, public support::WindowFixture {
 protected:
  RunFeedback() {
    fp.hostsByName["target"] = fake::host("target.example", {}, {{10, 0, 0, 9}});
    fp.holdBound = 20000ms;
  }
  void SetUp() override { openShown(Exit::Recorded, Layer::Responsive); }
  void TearDown() override {
    fp.releaseHeld();
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  }

  // Clicks `go` with `held` blocking: a call of the fake, or "lookup", the
  // host lookup that the fake leaves pending. `during` runs once the run
  // waits; then the call goes on, or the lookup fails. Returns once the run
  // has ended.
  void runHeld(const std::string& held, const char* go, const std::function<void()>& during) {
    const bool lookup = held == "lookup";
    if (lookup)
      fp.answerLookups = false;
    else
      fp.holdCalls({held});
    bool ran = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (lookup ? fp.pendingHostLookups().empty() : !fp.heldNow()) return;
      poll.stop();
      ran = true;
      during();
      if (lookup)
        for (platform::HANDLE task : fp.pendingHostLookups()) fp.completeHostLookup(task, {});
      else
        fp.releaseHeld();
    });
    poll.start(1);
    click(go);
    fp.answerLookups = true;
    EXPECT_TRUE(ran) << "the run never waited in " << held;
  }
};

// Each way a run ends puts the cursor back, and only once.
TEST_F(RunFeedback, TheCursorIsBusyWhileARunWaitsAndNormalAfterEveryEnd) {
  struct Case {
    const char* name;
    int page;
    const char* field;
    const char* text;
    const char* held;  // nullptr: the run ends without a wait
    const char* go;
    const char* stop;  // pressed during the wait; nullptr: none
  };
  const Case cases[] = {
      {"ping to its end", 4, "PingHost", "target", "select", "Go_Ping", nullptr},
      {"ping stopped", 4, "PingHost", "target", "select", "Go_Ping", "CancelPing"},
      {"trace stopped", 5, "TraceCmd", "target", "select", "GoTrace", "ClrTrace"},
      {"finger that cannot connect", 2, "FingerCmd", "root@target", "connect", "GoFinger", nullptr},
      {"lookup that fails", 3, "Lookfor", "target", "lookup", "golook", nullptr},
      {"ping whose lookup fails", 4, "PingHost", "target", "lookup", "Go_Ping", nullptr},
      {"ping of an unknown host", 4, "PingHost", "nowhere", nullptr, "Go_Ping", nullptr},
      {"ping without a host", 4, "PingHost", "", nullptr, "Go_Ping", nullptr},
      {"scan", 0, nullptr, nullptr, nullptr, "GoServices", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showPage(c.page);
    if (c.field) type(c.field, c.text);
    if (c.held) {
      runHeld(c.held, c.go, [&] {
        EXPECT_EQ(overrideShape(), Qt::BusyCursor);
        EXPECT_TRUE(window->runUnderway());
        if (c.stop) click(c.stop);
        EXPECT_EQ(overrideShape(), Qt::BusyCursor) << "after Stop, until the run ends";
      });
    } else {
      click(c.go);
    }
    EXPECT_FALSE(window->runUnderway());
    EXPECT_EQ(overrideShape(), std::nullopt);
  }
}

// Every other page's Go, clicked or run by Enter in its field, during a
// ping that waits.
TEST_F(RunFeedback, ARefusedGoSaysWhoseRunItIsAndLeavesItsPageAlone) {
  struct Case {
    int page;
    const char* go;
    const char* field;  // Enter in it runs the Go; nullptr: a click
    const char* box;    // the page's output box; nullptr: none
  };
  const Case cases[] = {
      {0, "GoServices", nullptr, nullptr},        {2, "GoFinger", nullptr, "FingerText"},
      {2, "GoFinger", "FingerCmd", "FingerText"}, {3, "golook", nullptr, "Namelook"},
      {3, "golook", "Lookfor", "Namelook"},       {5, "GoTrace", "TraceCmd", "TraceText"},
      {4, "Go_Ping", nullptr, "Progress"},
  };
  for (const char* box : {"FingerText", "Namelook", "TraceText"})
    get<OutputBox>(box)->setText("an earlier answer\r\n");
  showPage(4);
  type("PingHost", "target");
  runHeld("select", "Go_Ping", [&] {
    const std::string progress = text("Progress");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.go + std::string(c.field ? " by Enter" : ""));
      QToolTip::hideText();
      QApplication::processEvents();
      showPage(c.page);
      const size_t callsBefore = fp.calls.size();
      const std::string before = c.box ? text(c.box) : "";
      if (c.field) {
        type(c.field, "elsewhere");
        get(c.field)->setFocus();
        QTest::keyClick(get(c.field), Qt::Key_Return);
      } else {
        click(c.go);
      }
      EXPECT_TRUE(QToolTip::isVisible());
      EXPECT_EQ(QToolTip::text().toStdString(), "A run is under way on the Ping page.");
      EXPECT_EQ(fp.calls.size(), callsBefore);
      if (c.box && std::string(c.box) != "Progress") {
        EXPECT_EQ(text(c.box), before);
      }
      EXPECT_EQ(text("Progress"), progress);
      EXPECT_EQ(overrideShape(), Qt::BusyCursor);
    }
    // It goes away by itself, while the run still waits.
    QDeadlineTimer deadline(10000);
    while (QToolTip::isVisible() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(QToolTip::isVisible());
    EXPECT_TRUE(fp.heldNow());
  });
  EXPECT_EQ(overrideShape(), std::nullopt);
  // With no run under way, the next Go runs and says nothing.
  QToolTip::hideText();
  showPage(3);
  type("Lookfor", "target");
  click("golook");
  EXPECT_FALSE(QToolTip::isVisible());
  EXPECT_NE(text("Namelook"), "an earlier answer\r\n");
}

}  // namespace

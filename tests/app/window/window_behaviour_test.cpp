/*
 * Drives the real window through synthesized clicks, keys and timer events and checks what its
 * controls then report. Each test starts from a freshly shown window, brings the page it needs to
 * the front, acts on a control found by its object name, and reads back option states, timer state
 * or clicked signals. Steps inside a test share that one window, so each row of a table starts
 * from the state the row before left. The second fixture also waits for the window to be active,
 * because its tests depend on real keyboard focus.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/window_fixture.h"

namespace {

using support::WindowFixture;

class Window : public ::testing::Test, public WindowFixture {
 protected:
  void SetUp() override { openShown(); }

  // Which of the four options are selected, in the order OpProto(0..2), verbose.
  std::string options() const {
    // A string makes the whole group comparable at once: "0010" is OpProto(2) alone, and "0000"
    // means that none is selected.
    std::string s;
    for (const char* name : {"OpProto(0)", "OpProto(1)", "OpProto(2)", "verbose"})
      s += get<QRadioButton>(name)->isChecked() ? '1' : '0';
    return s;
  }

  // Processes events until the condition holds, for at most two seconds.
  template <class F>
  bool waitFor(F condition) {
    QDeadlineTimer deadline(2000);
    while (!condition() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // Asked once more, so a condition that the last round of events made true still counts
    // although the deadline has passed.
    return condition();
  }
};

TEST_F(Window, Timer1FiresOncePerArming) {
  auto* timer = get<QTimer>("Timer1");
  MainState& s = window->state();
  // Cleared first, so that the -1 awaited below can only come from the timer firing.
  s.WaitFlag = 0;
  window->armTimeLimit(20);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 20);
  ASSERT_TRUE(waitFor([&] { return s.WaitFlag == -1; }));
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(timer->interval(), 0);

  // The wait is five times the 20 ms armed above, so a timer that kept repeating would set the
  // flag again.
  s.WaitFlag = 0;
  QTest::qWait(100);
  EXPECT_EQ(s.WaitFlag, 0) << "fired again without being armed";

  // Far longer than the test runs, so the timer is stopped by the disarming and not by having
  // fired.
  window->armTimeLimit(30000);
  window->disarmTimeLimit();
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(timer->interval(), 0);
}

TEST_F(Window, TheFourOptionsAreOneGroupAcrossPages) {
  struct Step {
    const char* click;
    const char* after;
  };
  // The fourth step clicks the option already selected: it stays at "0100", as a click does not
  // clear a radio button.
  const Step steps[] = {
      {"verbose", "0001"},    {"OpProto(0)", "1000"}, {"OpProto(1)", "0100"},
      {"OpProto(1)", "0100"}, {"verbose", "0001"},    {"OpProto(2)", "0010"},
  };
  // The lookup below inserts 0 for a name that is absent here, so a new step on another page needs
  // its entry or the wrong page is shown.
  std::map<std::string, int> pageOf = {
      {"OpProto(0)", 0}, {"OpProto(1)", 0}, {"OpProto(2)", 0}, {"verbose", 2}};
  for (const Step& step : steps) {
    showPage(pageOf[step.click]);
    QTest::mouseClick(get<QRadioButton>(step.click), Qt::LeftButton);
    EXPECT_EQ(options(), step.after) << "after a click on " << step.click;
  }
}

TEST_F(Window, ADoubleClickOnVerboseLeavesItCleared) {
  showPage(2);
  auto* verbose = get<QRadioButton>("verbose");
  // The start state matters: the first click moves "0010" to "0001", then the double-click inverts
  // verbose to "0000", and OpProto(2) does not come back.
  ASSERT_EQ(options(), "0010");
  // Through the window, as the platform delivers it: press, release, press
  // that makes the double-click, release.
  const QPoint at = verbose->mapTo(window.get(), verbose->rect().center());
  QWindow* handle = static_cast<QWidget*>(window.get())->windowHandle();  // not the HWND
  QTest::mouseDClick(handle, Qt::LeftButton, {}, at);
  QApplication::processEvents();
  EXPECT_EQ(options(), "0000");
  EXPECT_FALSE(verbose->isDown());
}

TEST_F(Window, TheDoubleClickInvertsVerbose) {
  showPage(2);
  auto* verbose = get<QRadioButton>("verbose");
  // Sends the double-click event alone, without the presses and releases around it, so only its
  // own effect is seen: "0010", "0001", "0000", "0001". The third call starts with no option
  // selected, unlike the first.
  auto doubleClick = [&] {
    QMouseEvent e(QEvent::MouseButtonDblClick, verbose->rect().center(),
                  verbose->mapToGlobal(verbose->rect().center()), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(verbose, &e);
  };
  doubleClick();
  EXPECT_EQ(options(), "0001") << "selecting it clears the others";
  doubleClick();
  EXPECT_EQ(options(), "0000");
  doubleClick();
  EXPECT_EQ(options(), "0001");
}

// Enter runs the Go of the page that shows, wherever the focus is on it,
// unless a button has the focus: that one takes it. A page without a field
// has no Go for Enter; only its focused button answers.
TEST_F(Window, EnterRunsTheShownPagesGoOrTheFocusedButton) {
  struct Case {
    int page;
    const char* focus;
    const char* clicked;  // nullptr: no button
  };
  const Case cases[] = {
      {5, "TraceCmd", "GoTrace"},
      {5, "Check1", "GoTrace"},
      {5, "TraceText", "GoTrace"},
      {5, "ClrTrace", "ClrTrace"},
      {4, "PingHost", "Go_Ping"},
      {4, "Check2", "Go_Ping"},
      {4, "Progress", "Go_Ping"},
      {4, "CancelPing", "CancelPing"},
      {3, "Lookfor", "golook"},
      {3, "Namelook", "golook"},
      {3, "ClearNLook", "ClearNLook"},
      {2, "FingerCmd", "GoFinger"},
      {2, "verbose", "GoFinger"},
      {2, "ClsFinger", "ClsFinger"},
      {1, "VersionName", nullptr},
      {1, "Cancel", "Cancel"},
      {1, "Go", "Go"},
      {0, "OpProto(2)", nullptr},
      {0, "Grid1", nullptr},
      {0, "ClearServices", "ClearServices"},
  };
  // Includes the buttons of hidden pages, so a Go that answers for the wrong page is noticed too.
  const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focus);
    showPage(c.page);
    QWidget* focus = get(c.focus);
    ASSERT_NE(focus, nullptr);
    focus->setFocus();
    // New spies for each case count only its own key press. Watching every button also catches a
    // second one clicked along with the expected one.
    std::map<std::string, std::unique_ptr<QSignalSpy>> spies;
    for (QPushButton* b : buttons)
      spies[b->objectName().toStdString()] = std::make_unique<QSignalSpy>(b, &QPushButton::clicked);
    QTest::keyClick(focus, Qt::Key_Return);
    std::vector<std::string> clicked;
    for (const auto& [name, spy] : spies)
      if (spy->count() > 0) clicked.push_back(name);
    const std::vector<std::string> wanted =
        c.clicked ? std::vector<std::string>{c.clicked} : std::vector<std::string>{};
    EXPECT_EQ(clicked, wanted);
  }
  // Each page's Go stays drawn as its default button.
  for (const char* go : {"GoTrace", "Go_Ping", "golook", "GoFinger"})
    EXPECT_TRUE(get<QPushButton>(go)->isDefault()) << go;
  EXPECT_FALSE(get<QPushButton>("GoServices")->isDefault());
}

}  // namespace

namespace {

using support::WindowFixture;

class DefaultButton : public ::testing::Test, public WindowFixture {
 protected:
  void SetUp() override {
    openShown();
    // A widget has the focus only while its window is active; without this the hasFocus() check
    // below would fail. If the wait fails, the test body does not run.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
};

// Focus passing through GoTrace, or through any other button, must not take
// away its standing as the window's default button.
TEST_F(DefaultButton, GoTraceStaysTheDefaultWhenFocusComesAndGoes) {
  struct Case {
    int page;
    const char* first;
    const char* then;
  };
  // The last row moves the focus on another page, where GoTrace must remain the default while
  // hidden.
  const Case cases[] = {
      {5, "GoTrace", "TraceCmd"}, {5, "ClrTrace", "TraceCmd"}, {5, "GoTrace", "ClrTrace"},
      {5, "TraceCmd", "GoTrace"}, {4, "Go_Ping", "PingHost"},
  };
  auto* goTrace = get<QPushButton>("GoTrace");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.then);
    showPage(c.page);
    get(c.first)->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(get(c.first)->hasFocus());
    get(c.then)->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(goTrace->isDefault());
    if (c.page == 5) {
      // Created after the focus has moved, so it counts only clicks that Return causes.
      QSignalSpy clicks(goTrace, &QPushButton::clicked);
      QTest::keyClick(get(c.then), Qt::Key_Return);
      const std::string then = c.then;
      // From TraceCmd the click has to come through the default button, from GoTrace through the
      // focused one; both give exactly one. With ClrTrace focused the count is not checked.
      if (then == "TraceCmd" || then == "GoTrace") {
        EXPECT_EQ(clicks.count(), 1);
      }
    }
  }
}

}  // namespace

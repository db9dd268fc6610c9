// Tab goes through each page's controls in reading order: from the top,
// line by line, left to right within a line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <string>
#include <vector>

#include "tests/support/window_fixture.h"

namespace {

class TabOrder : public ::testing::Test, public support::WindowFixture {
 protected:
  void SetUp() override {
    openShown();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  // The controls that Tab reaches on the page shown, from its first one,
  // until the focus leaves the page (at most 20 presses).
  // `first` nullptr: from where the focus is.
  std::vector<std::string> tabStops(const char* first) {
    QWidget* page = tabs()->currentWidget();
    if (first) get(first)->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    std::vector<std::string> stops;
    for (int i = 0; i < 20; ++i) {
      QWidget* focus = QApplication::focusWidget();
      if (!focus || !page->isAncestorOf(focus)) break;
      stops.push_back(focus->objectName().toStdString());
      QTest::keyClick(focus, Qt::Key_Tab);
    }
    return stops;
  }
};

TEST_F(TabOrder, FollowsReadingOrderOnEveryPage) {
  struct Case {
    int page;
    std::vector<std::string> stops;
  };
  const Case cases[] = {
      {0, {"OpProto(2)", "Grid1", "GoServices", "ClearServices", "ExitServ"}},
      {1,
       {"AboutB", "VersionName", "VersionNumber", "MaxVerNumber", "MaxSockets", "MaxUDP",
        "StatusInfo", "Go", "Cancel", "ExitC"}},
      {2, {"FingerCmd", "verbose", "FingerText", "GoFinger", "ClsFinger", "Command4"}},
      {3, {"Lookfor", "Namelook", "golook", "ClearNLook", "Command2"}},
      {4, {"PingHost", "Check2", "Progress", "WatchPing", "Go_Ping", "CancelPing", "ExitPing"}},
      {5, {"TraceCmd", "Check1", "TraceText", "WatchTrace", "GoTrace", "ClrTrace", "TraceExit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    showPage(c.page);
    EXPECT_EQ(tabStops(c.stops.front().c_str()), c.stops);
  }
}

// The four options are one group across pages; each page keeps a Tab stop
// among them: its selected one, or else its first, whichever option was
// clicked last on another page.
TEST_F(TabOrder, EveryPageKeepsOneOfItsOptions) {
  struct Step {
    int clickedOn;
    const char* clicked;
    int page;  // whose Tab stops are looked at, from the tab bar on
    std::vector<std::string> stops;
  };
  const std::vector<std::string> finger = {"FingerCmd", "verbose",   "FingerText",
                                           "GoFinger",  "ClsFinger", "Command4"};
  const Step steps[] = {
      {0, "OpProto(1)", 2, finger},
      {0, "OpProto(1)", 0, {"OpProto(1)", "Grid1", "GoServices", "ClearServices", "ExitServ"}},
      {2, "verbose", 0, {"OpProto(0)", "Grid1", "GoServices", "ClearServices", "ExitServ"}},
      {0, "OpProto(2)", 2, finger},
      {0, "OpProto(2)", 2, finger},  // already selected: it only takes the focus
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.clicked);
    showPage(s.clickedOn);
    QTest::mouseClick(get<QRadioButton>(s.clicked), Qt::LeftButton);
    ASSERT_TRUE(get(s.clicked)->hasFocus());
    showPage(s.page);
    tabs()->tabBar()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tabs()->tabBar(), Qt::Key_Tab);
    EXPECT_EQ(tabStops(nullptr), s.stops);
  }
}

}  // namespace

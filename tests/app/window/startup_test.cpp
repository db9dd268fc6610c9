/*
 * Checks what the window has done by the time it is open: the calls made to the fake layer, the
 * values kept in MainState, and what the pages show, both when start-up succeeds and when it
 * fails. The fake is read while the window opens, so a test that wants another host name or a
 * failure sets fp before it calls openShown. After that the tests compare the recorded calls, the
 * state and the widgets with each other.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <cmath>

#include "tests/support/window_fixture.h"

namespace {

using support::WindowFixture;

// Has no SetUp that opens the window, so that each test can prepare the fake first.
class Startup : public ::testing::Test, public WindowFixture {};

TEST_F(Startup, TheWindowSitsAtAFifthOfTheScreen) {
  openShown();
  const QRect screen = window->screen()->geometry();
  // Rounds to the nearest pixel and adds the screen's own origin, which need not be zero. On a
  // screen of 1366 x 768 the fifths are 273.2 and 153.6, giving 273 and 154.
  const QPoint expected(screen.x() + static_cast<int>(std::lround(screen.width() / 5.0)),
                        screen.y() + static_cast<int>(std::lround(screen.height() / 5.0)));
  EXPECT_EQ(window->frameGeometry().topLeft(), expected);
}

TEST_F(Startup, StartsVersionOneOneAndReadsTheHostName) {
  openShown();
  const MainState& s = window->state();
  // Stops the test here if calls are missing, as the lines below index the first two.
  ASSERT_GE(fp.calls.size(), 2u);
  EXPECT_EQ(fp.calls[0].name, "WSAStartup");
  // 257 is 1 + 1 * 256: version 1.1 with the major number in the low byte, as WSAStartup takes it.
  EXPECT_EQ(fp.calls[0].a, 257);
  EXPECT_EQ(fp.calls[1].name, "gethostname");
  EXPECT_EQ(s.RequestedVersion, 257);
  EXPECT_EQ(s.StartupResult, 0);
  EXPECT_EQ(s.LastResult, 0);
  EXPECT_EQ(s.LastError, 0);
  EXPECT_EQ(s.CrLf, "\r\n");
  EXPECT_EQ(s.ScanStop, 0);
  EXPECT_EQ(s.LocalHostName, "fakehost");
  EXPECT_EQ(fp.cleanups, 0);
}

TEST_F(Startup, TheHostNameIsTrimmed) {
  struct Case {
    const char* reported;
    const char* kept;
  };
  // The longest name has 63 characters, which with the terminating null fill the buffer of 64.
  // Names made of blanks only must end up empty.
  for (const Case c :
       {Case{"fakehost", "fakehost"}, Case{"  padded  ", "padded"}, Case{"   ", ""}, Case{"", ""},
        Case{"a-name-of-sixty-three-characters-which-just-fits-the-buffer-123",
             "a-name-of-sixty-three-characters-which-just-fits-the-buffer-123"}}) {
    fp.hostName = c.reported;
    // Opened anew for each case, since the name is read at start-up.
    openShown();
    EXPECT_EQ(window->state().LocalHostName, c.kept) << '"' << c.reported << '"';
    EXPECT_EQ(get<QLabel>("Label9")->text(), QString("Host Name: ") + c.kept);
    EXPECT_EQ(get<QLabel>("MeName")->text(), c.kept);
    EXPECT_EQ(get<QLabel>("HstName")->text(), QString("Host Name: ") + c.kept);
  }
}

TEST_F(Startup, GridColumnsAndHeadings) {
  openShown();
  auto* grid = get<QTableWidget>("Grid1");
  ASSERT_EQ(grid->columnCount(), 4);
  ASSERT_GE(grid->rowCount(), 1);
  // The four widths add up to 5775 twips, the width the layout table gives Grid1.
  const int widths[] = {825, 1650, 1650, 1650};
  const char* headings[] = {"Port", "Service", "Protocol", "Alias"};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(grid->columnWidth(c), px(widths[c])) << c;
    // The headings are ordinary cells in row 0, and the check guards the uses of the item below.
    ASSERT_NE(grid->item(0, c), nullptr);
    EXPECT_EQ(grid->item(0, c)->text(), headings[c]);
    EXPECT_EQ(grid->item(0, c)->textAlignment(), Qt::AlignCenter);
  }
}

TEST_F(Startup, OptionsAndCheckBoxesAtLoad) {
  openShown();
  EXPECT_TRUE(get<QRadioButton>("OpProto(2)")->isChecked());
  for (const char* name : {"OpProto(0)", "OpProto(1)", "verbose"})
    EXPECT_FALSE(get<QRadioButton>(name)->isChecked()) << name;
  EXPECT_FALSE(get<QCheckBox>("Check1")->isChecked());
  EXPECT_FALSE(get<QCheckBox>("Check2")->isChecked());
}

TEST_F(Startup, InitPutsTheChoicesBack) {
  openShown();
  get<QRadioButton>("OpProto(0)")->click();
  get<QCheckBox>("Check1")->setChecked(true);
  tabs()->setCurrentIndex(5);
  // Init must undo all three changes made above: the protocol, the check box and the page.
  window->Init();
  EXPECT_TRUE(get<QRadioButton>("OpProto(2)")->isChecked());
  EXPECT_FALSE(get<QRadioButton>("OpProto(0)")->isChecked());
  EXPECT_FALSE(get<QCheckBox>("Check1")->isChecked());
  EXPECT_EQ(tabs()->currentIndex(), 1);
}

TEST_F(Startup, AFailedStartLeavesTheDesignCaptionsAndAnEmptyInfoPage) {
  fp.startupResult = 10091;
  openShown();
  const MainState& s = window->state();
  EXPECT_EQ(s.StartupResult, 10091);
  EXPECT_EQ(fp.count("gethostname"), 0);
  EXPECT_EQ(s.LocalHostName, std::string(64, ' ')) << "the buffer, never filled";
  EXPECT_EQ(get<QLabel>("Label9")->text(), "Host Name: ");
  EXPECT_EQ(get<QLabel>("MeName")->text(), "");
  // Without the trailing blank this is still the design caption; once start-up succeeds the label
  // reads "Host Name: ", even for an empty name.
  EXPECT_EQ(get<QLabel>("HstName")->text(), "Host Name:");
  const char* boxes[] = {"VersionName", "VersionNumber", "MaxVerNumber",
                         "MaxSockets",  "MaxUDP",        "StatusInfo"};
  for (const char* box : boxes) EXPECT_EQ(get<QLineEdit>(box)->text(), "") << box;
  EXPECT_EQ(tabs()->currentIndex(), 1);

  // After a failed start Go must leave the page empty and record no error.
  get<QPushButton>("Go")->click();
  for (const char* box : boxes) EXPECT_EQ(get<QLineEdit>(box)->text(), "") << box;
  EXPECT_EQ(s.LastError, 0);

  get<QPushButton>("ExitC")->click();
  // The fixture records the exit status instead of ending the process, so the cleanup can still be
  // counted, and it must happen once even though the start failed.
  EXPECT_EQ(exitStatus, 0);
  EXPECT_EQ(fp.cleanups, 1);
}

TEST_F(Startup, AFailedHostNameIsRecordedByGoInfo) {
  // With no name set the fake's gethostname fails, while WSAStartup still succeeds.
  fp.hostName.reset();
  fp.hostNameError = 10050;
  openShown();
  const MainState& s = window->state();
  EXPECT_EQ(s.LastResult, -1);
  // Empty, unlike the 64 blanks left when start-up fails and the name is never asked for.
  EXPECT_EQ(s.LocalHostName, "");
  EXPECT_EQ(s.LastError, 10050);
  EXPECT_EQ(get<QLabel>("Label9")->text(), "Host Name: ");
  EXPECT_EQ(get<QLabel>("MeName")->text(), "");
  EXPECT_EQ(get<QLabel>("HstName")->text(), "Host Name: ");
  // The page still shows what start-up reported.
  EXPECT_EQ(get<QLineEdit>("VersionNumber")->text(), "1.1");
}

}  // namespace

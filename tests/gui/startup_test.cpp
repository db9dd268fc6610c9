/*
 * Checks the window's state and widgets just after it loads. Load runs inside open(), so a test
 * that needs other answers from the platform changes the fake first. Besides the normal start, the
 * tests cover Init() restoring the defaults, a start-up call that fails, and a host name that
 * can't be read.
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

#include "tests/gui/mainfrm_fixture.h"

namespace {

using gui_test::MainfrmFixture;

// GoogleTest builds a new object for each test, so calls, cleanups and exitStatus start afresh
// every time.
class Startup : public ::testing::Test, public MainfrmFixture {};

TEST_F(Startup, TheWindowSitsAtAFifthOfTheScreen) {
  open();
  const QRect screen = window->screen()->geometry();
  // Rounds to the nearest pixel: a width of 1366 gives 273.2, so 273. The screen's own origin is
  // added because it need not be zero on a desktop with several screens.
  const QPoint expected(screen.x() + static_cast<int>(std::lround(screen.width() / 5.0)),
                        screen.y() + static_cast<int>(std::lround(screen.height() / 5.0)));
  EXPECT_EQ(window->frameGeometry().topLeft(), expected);
}

TEST_F(Startup, StartsVersionOneOneAndReadsTheHostName) {
  open();
  const MainState& s = window->state();
  ASSERT_GE(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[0].name, "WSAStartup");
  // 257 is 0x0101, Winsock's form of version 1.1, with the major number in the low byte and the
  // minor in the high byte.
  EXPECT_EQ(fake.calls[0].a, 257);
  EXPECT_EQ(fake.calls[1].name, "gethostname");
  EXPECT_EQ(s.RequestedVersion, 257);
  EXPECT_EQ(s.StartupResult, 0);
  EXPECT_EQ(s.LastResult, 0);
  EXPECT_EQ(s.LastError, 0);
  EXPECT_EQ(s.CrLf, "\r\n");
  EXPECT_EQ(s.ScanStop, 0);
  EXPECT_EQ(s.LocalHostName, "fakehost");
  // The socket session must stay open while the window is in use.
  EXPECT_EQ(fake.cleanups, 0);
}

TEST_F(Startup, TheHostNameIsTrimmed) {
  struct Case {
    const char* reported;
    const char* kept;
  };
  // The last name has 63 characters, which with its terminating zero exactly fill a 64-byte
  // buffer.
  for (const Case c : {Case{"fakehost", "fakehost"}, Case{"  padded  ", "padded"},
                       Case{"   ", ""}, Case{"", ""},
                       Case{"a-name-of-sixty-three-characters-which-just-fits-the-buffer-123",
                            "a-name-of-sixty-three-characters-which-just-fits-the-buffer-123"}}) {
    fake.hostName = c.reported;
    open();
    EXPECT_EQ(window->state().LocalHostName, c.kept) << '"' << c.reported << '"';
    EXPECT_EQ(get<QLabel>("Label9")->text(), QString("Host Name: ") + c.kept);
    EXPECT_EQ(get<QLabel>("MeName")->text(), c.kept);
    EXPECT_EQ(get<QLabel>("HstName")->text(), QString("Host Name: ") + c.kept);
  }
}

TEST_F(Startup, GridColumnsAndHeadings) {
  open();
  auto* grid = get<QTableWidget>("Grid1");
  ASSERT_EQ(grid->columnCount(), 4);
  ASSERT_GE(grid->rowCount(), 1);
  const int widths[] = {825, 1650, 1650, 1650};
  const char* headings[] = {"Port", "Service", "Protocol", "Alias"};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(grid->columnWidth(c), px(widths[c])) << c;
    ASSERT_NE(grid->item(0, c), nullptr);
    EXPECT_EQ(grid->item(0, c)->text(), headings[c]);
    EXPECT_EQ(grid->item(0, c)->textAlignment(), Qt::AlignCenter);
  }
}

TEST_F(Startup, OptionsAndCheckBoxesAtLoad) {
  open();
  EXPECT_TRUE(get<QRadioButton>("OpProto(2)")->isChecked());
  for (const char* name : {"OpProto(0)", "OpProto(1)", "verbose"})
    EXPECT_FALSE(get<QRadioButton>(name)->isChecked()) << name;
  EXPECT_FALSE(get<QCheckBox>("Check1")->isChecked());
  EXPECT_FALSE(get<QCheckBox>("Check2")->isChecked());
}

TEST_F(Startup, InitPutsTheChoicesBack) {
  open();
  // Move the choices off their defaults first, so that the checks after Init() can't pass by
  // themselves.
  get<QRadioButton>("OpProto(0)")->click();
  get<QCheckBox>("Check1")->setChecked(true);
  tabs()->setCurrentIndex(5);
  window->Init();
  EXPECT_TRUE(get<QRadioButton>("OpProto(2)")->isChecked());
  EXPECT_FALSE(get<QRadioButton>("OpProto(0)")->isChecked());
  EXPECT_FALSE(get<QCheckBox>("Check1")->isChecked());
  EXPECT_EQ(tabs()->currentIndex(), 1);
}

TEST_F(Startup, AFailedStartLeavesTheDesignCaptionsAndAnEmptyInfoPage) {
  fake.startupResult = 10091;
  open();
  const MainState& s = window->state();
  EXPECT_EQ(s.StartupResult, 10091);
  EXPECT_EQ(fake.count("gethostname"), 0);
  EXPECT_EQ(s.LocalHostName, std::string(64, ' ')) << "the buffer, never filled";
  EXPECT_EQ(get<QLabel>("Label9")->text(), "Host Name: ");
  EXPECT_EQ(get<QLabel>("MeName")->text(), "");
  // There is no space after the colon here, unlike the "Host Name: " expected once a name has been
  // written, so this shows that the label was left alone.
  EXPECT_EQ(get<QLabel>("HstName")->text(), "Host Name:");
  const char* boxes[] = {"VersionName", "VersionNumber", "MaxVerNumber", "MaxSockets", "MaxUDP", "StatusInfo"};
  for (const char* box : boxes) EXPECT_EQ(get<QLineEdit>(box)->text(), "") << box;
  EXPECT_EQ(tabs()->currentIndex(), 1);

  // Asking again after a failed start must neither fill the boxes nor record an error.
  get<QPushButton>("Go")->click();
  for (const char* box : boxes) EXPECT_EQ(get<QLineEdit>(box)->text(), "") << box;
  EXPECT_EQ(s.LastError, 0);

  get<QPushButton>("ExitC")->click();
  // The exit function set by open() stores the status instead of ending the test program. Cleanup
  // is expected once even though start-up failed.
  EXPECT_EQ(exitStatus, 0);
  EXPECT_EQ(fake.cleanups, 1);
}

TEST_F(Startup, AFailedHostNameIsRecordedByGoInfo) {
  // With no name set, the fake's gethostname fails and leaves hostNameError as the last error.
  fake.hostName.reset();
  fake.hostNameError = 10050;
  open();
  const MainState& s = window->state();
  EXPECT_EQ(s.LastResult, -1);
  // Here the call was made and failed, so the name is empty, not the 64 spaces that remain when
  // start-up itself fails.
  EXPECT_EQ(s.LocalHostName, "");
  EXPECT_EQ(s.LastError, 10050);
  EXPECT_EQ(get<QLabel>("Label9")->text(), "Host Name: ");
  EXPECT_EQ(get<QLabel>("MeName")->text(), "");
  EXPECT_EQ(get<QLabel>("HstName")->text(), "Host Name: ");
  // The page still shows what start-up reported.
  EXPECT_EQ(get<QLineEdit>("VersionNumber")->text(), "1.1");
}

}  // namespace

/*
 * Checks the page that shows the start-up record, through the real window on a scripted layer. A
 * test writes values into the fake's wsaData, opens the window and reads the six edit boxes back
 * as text. Cancel and Go are then clicked to see what they change in the boxes and in the window's
 * LastError. Since the record is read when the window opens, the fake must be filled before
 * openShown().
 */
#include "app/pages/info_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>
#include <string>

#include "tests/support/window_fixture.h"

namespace {

using support::WindowFixture;

const char* const kBoxes[] = {"VersionName", "VersionNumber", "MaxVerNumber",
                              "MaxSockets",  "MaxUDP",        "StatusInfo"};

class InfoPage : public ::testing::Test, public WindowFixture {
 protected:
  QString box(const char* name) const { return get<QLineEdit>(name)->text(); }
};

// A negative input stands for its value plus 65536: -32768 gives 32768 and -1 gives 65535. Plain
// sign extension would keep both negative.
TEST(WordToLong, ReadsSixteenBitsAsUnsigned) {
  struct Case {
    int16_t in;
    int32_t out;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{32767, 32767}, Case{-32768, 32768},
                       Case{-1, 65535}, Case{-2, 65534}}) {
    const int16_t value = c.in;
    EXPECT_EQ(WordToLong(value), c.out) << c.in;
    EXPECT_EQ(value, c.in) << "left alone";
  }
}

TEST_F(InfoPage, ShowsTheStartUpRecord) {
  openShown();
  EXPECT_EQ(box("VersionName"), "Fake sockets");
  EXPECT_EQ(box("VersionNumber"), "1.1");
  EXPECT_EQ(box("MaxVerNumber"), "1.1");
  EXPECT_EQ(box("MaxSockets"), "1024");
  EXPECT_EQ(box("MaxUDP"), "65507");
  EXPECT_EQ(box("StatusInfo"), "Running");
}

TEST_F(InfoPage, NumbersAreUnsignedAndVersionsLowByteFirst) {
  struct Case {
    uint16_t version, high, sockets, udp;
    const char *versionText, *highText, *socketsText, *udpText;
  };
  // The low byte is the part before the dot, so 0x000A reads 10.0 and 0x0A00 reads 0.10.
  const Case cases[] = {
      {0x0101, 0x0202, 0xFFFF, 0xFFFF, "1.1", "2.2", "65535", "65535"},
      {0x000A, 0x0A00, 0x8000, 0x8000, "10.0", "0.10", "32768", "32768"},
      {0x0000, 0xFFFF, 0x7FFF, 0, "0.0", "255.255", "32767", "0"},
  };
  for (const Case& c : cases) {
    fp.wsaData.wVersion = c.version;
    fp.wsaData.wHighVersion = c.high;
    fp.wsaData.iMaxSockets = c.sockets;
    fp.wsaData.iMaxUdpDg = c.udp;
    openShown();
    EXPECT_EQ(box("VersionNumber"), c.versionText);
    EXPECT_EQ(box("MaxVerNumber"), c.highText);
    EXPECT_EQ(box("MaxSockets"), c.socketsText);
    EXPECT_EQ(box("MaxUDP"), c.udpText);
  }
}

TEST_F(InfoPage, TextsEndAtTheirNulOrAtTheEndOfTheirField) {
  const std::string full256(256, 'd');
  // Copying 257 bytes takes the closing NUL along with the 256 letters.
  std::memcpy(fp.wsaData.szDescription, full256.c_str(), 257);
  std::memset(fp.wsaData.szSystemStatus, 's', sizeof fp.wsaData.szSystemStatus);  // no NUL at all
  openShown();
  EXPECT_EQ(box("VersionName"), QString::fromStdString(full256));
  EXPECT_EQ(box("StatusInfo"), QString(129, 's'));
  // A long text shows from its beginning.
  EXPECT_EQ(get<QLineEdit>("VersionName")->cursorPosition(), 0);
}

TEST_F(InfoPage, ClearThenGoRestoresWhatLoadShowed) {
  openShown();
  QStringList atLoad;
  for (const char* b : kBoxes) atLoad << box(b);
  // A marker value: it must outlive Cancel, and Go must then replace it with 0.
  window->state().LastError = 4711;
  get<QPushButton>("Cancel")->click();
  for (const char* b : kBoxes) EXPECT_EQ(box(b), "") << b;
  EXPECT_EQ(window->state().LastError, 4711) << "Clear changes nothing else";
  EXPECT_EQ(get<QLabel>("Label1")->text(), "Windows Version: ");

  get<QPushButton>("Go")->click();
  QStringList again;
  for (const char* b : kBoxes) again << box(b);
  EXPECT_EQ(again, atLoad);
  EXPECT_EQ(window->state().LastError, 0);
  EXPECT_EQ(fp.count("WSAStartup"), 1) << "Go shows the record; it does not start again";
}

TEST_F(InfoPage, GoPicksUpTheErrorOfTheLastRecordedCall) {
  openShown();
  window->state().LastResult = -1;
  fp.lastError = 10055;
  get<QPushButton>("Go")->click();
  EXPECT_EQ(window->state().LastError, 10055);
  // The fake still holds 10055 here, so the 0 expected below comes from LastResult no longer being
  // -1.
  window->state().LastResult = 0;
  get<QPushButton>("Go")->click();
  EXPECT_EQ(window->state().LastError, 0);
}

}  // namespace

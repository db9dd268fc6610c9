// The checks that the four pages reaching a host make before anything goes
// on the network, in one table: how the layer is set up, what is typed, and
// what each page's box then says. A page whose check differs says so in its
// own column; a null entry means the case does not apply to that page.
// Whatever the check, no socket opens, no echo goes out, no run stays
// claimed and Timer1 sleeps.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>
#include <string>
#include <vector>

#include "tests/support/window_fixture.h"

namespace {

struct PageUnderTest {
  const char* name;
  const char* field;
  const char* go;
  const char* box;
  const char* clear;
  const char* clearCaptionAfter;  // the Clear/Stop button once refused
};

constexpr PageUnderTest kFinger{"Finger",     "FingerCmd", "GoFinger",
                                "FingerText", "ClsFinger", "Clear"};
constexpr PageUnderTest kLookup{"Lookup", "Lookfor", "golook", "Namelook", "ClearNLook", "Clear"};
constexpr PageUnderTest kPing{"Ping", "PingHost", "Go_Ping", "Progress", "CancelPing", "Stop"};
constexpr PageUnderTest kTrace{"Trace", "TraceCmd", "GoTrace", "TraceText", "ClrTrace", "Clear"};

struct PreRunCheck {
  const char* name;
  void (*setup)(fake::FakePlatform&);
  const char* typed;
  bool lookupStarted;
  const char* finger;
  const char* lookup;
  const char* ping;
  const char* trace;
};

void nothing(fake::FakePlatform&) {}
void startupFails(fake::FakePlatform& f) { f.startupResult = 10091; }
void noLocalName(fake::FakePlatform& f) { f.hostName = std::string(); }
void gethostnameFails(fake::FakePlatform& f) { f.hostName = std::nullopt; }
void oneLetterHost(fake::FakePlatform& f) {
  f.hostsByName["x"] = fake::host("x", {}, {{10, 0, 0, 5}});
}

// The columns: finger, lookup, ping, trace.
const PreRunCheck kChecks[] = {
    {"StartupFailed", startupFails, "target", false, "InitError", "InitError", "InitError\r\n",
     "InitError"},
    {"StartupFailedEmptyHost", startupFails, "", false, "InitError", "InitError", "InitError\r\n",
     "InitError"},
    {"EmptyHost", nothing, "", false, "NoData", "NoData", "NoData\r\n", "NoData"},
    {"BlankHost", nothing, "   ", false, "NoData", "NoData", "NoData\r\n", "NoData"},
    {"NoLocalName", noLocalName, "target", false, "NotConnected", "NOT_CONNECTED", "NotConnected",
     "NotConnected"},
    {"GethostnameFailed", gethostnameFails, "target", false, nullptr, "NOT_CONNECTED", nullptr,
     nullptr},
    // Which check comes first differs between the pages.
    {"EmptyHostNoLocalName", noLocalName, "", false, "NoData", "NOT_CONNECTED", "NoData\r\n",
     "NoData"},
    {"BlankHostNoLocalName", noLocalName, "   ", false, "NotConnected", "NOT_CONNECTED",
     "NoData\r\n", "NoData"},
    {"NothingAfterAt", nothing, "root@", false, "NoData", nullptr, nullptr, nullptr},
    {"BlanksAfterAt", nothing, "root@   ", false, "NoData", nullptr, nullptr, nullptr},
    {"UnknownHost", nothing, "nowhere", true, "\r\nNo host found.", "No host found.",
     "No host found.", "No host found."},
    {"UnknownHostAfterAt", nothing, "root@nowhere", true, "\r\nNo host found.", nullptr, nullptr,
     nullptr},
    // An official name of one character counts as not found.
    {"OneLetterName", oneLetterHost, "x", true, "\r\nNo host found.", "No host found.",
     "No host found.", "No host found."},
};

struct Case {
  PageUnderTest page;
  PreRunCheck check;
  const char* shown;
};

std::vector<Case> everyCase() {
  std::vector<Case> out;
  for (const PreRunCheck& c : kChecks) {
    for (const auto& [page, shown] : {std::pair{kFinger, c.finger}, std::pair{kLookup, c.lookup},
                                      std::pair{kPing, c.ping}, std::pair{kTrace, c.trace}})
      if (shown) out.push_back({page, c, shown});
  }
  return out;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.page.name << " " << c.check.name; }

class PreRunChecks : public ::testing::TestWithParam<Case>, public support::WindowFixture {};

TEST_P(PreRunChecks, StopTheRunBeforeTheNetwork) {
  const Case& c = GetParam();
  fp.hostsByName["fakehost"] = fake::host("fakehost", {}, {{192, 168, 7, 2}});
  fp.hostsByName["target"] = fake::host("target.example", {}, {{10, 0, 0, 9}});
  c.check.setup(fp);
  open();
  get<OutputBox>(c.page.box)->setText("earlier answer");

  type(c.page.field, c.check.typed);
  click(c.page.go);

  EXPECT_EQ(text(c.page.box), c.shown);
  EXPECT_EQ(get<QPushButton>(c.page.clear)->text().toStdString(), c.page.clearCaptionAfter);
  if (std::string(c.page.box) != "Progress") {
    EXPECT_EQ(text("Progress"), "");
  }
  EXPECT_EQ(fp.count("WSAAsyncGetHostByName") + fp.count("WSAAsyncGetHostByAddr"),
            c.check.lookupStarted ? 1 : 0);
  EXPECT_EQ(fp.count("socket"), 0);
  EXPECT_EQ(fp.count("IcmpSendEcho"), 0);
  EXPECT_FALSE(get<QTimer>("Timer1")->isActive());
  EXPECT_FALSE(window->runUnderway());
}

INSTANTIATE_TEST_SUITE_P(FourPages, PreRunChecks, ::testing::ValuesIn(everyCase()),
                         [](const auto& paramInfo) {
                           return std::string(paramInfo.param.page.name) + "_" +
                                  paramInfo.param.check.name;
                         });

}  // namespace

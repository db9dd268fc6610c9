// How the pages that reach a host (Finger, Ping, Trace) and the Name Lookup
// page take the resolution: an address literal is probed without a name,
// and a lookup's own message shows in the box of the page that asked.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include <string>
#include <vector>

#include "net/error_texts.h"
#include "tests/support/scoped_locale.h"
#include "tests/support/window_fixture.h"

namespace {

struct Page {
  const char* name;
  const char* field;
  const char* go;
  const char* box;
  const char* typedPrefix;  // what the field holds before the host
};

constexpr Page kFinger{"Finger", "FingerCmd", "GoFinger", "FingerText", "root@"};
constexpr Page kLookup{"Lookup", "Lookfor", "golook", "Namelook", ""};
constexpr Page kPing{"Ping", "PingHost", "Go_Ping", "Progress", ""};
constexpr Page kTrace{"Trace", "TraceCmd", "GoTrace", "TraceText", ""};
constexpr Page kEveryPage[] = {kFinger, kLookup, kPing, kTrace};
constexpr Page kProbingPages[] = {kFinger, kPing, kTrace};

uint32_t addrKey(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t key;
  std::memcpy(&key, bytes, 4);
  return key;
}

class PeerRunFixture : public support::WindowFixture {
 public:
  PeerRunFixture() { fp.hostsByName["fakehost"] = fake::host("fakehost", {}, {{192, 168, 7, 2}}); }

  // Every box gets a text of its own; then `page` runs on `host`.
  void run(const Page& page, const std::string& host) {
    if (!window) open();
    for (const Page& p : kEveryPage) get<OutputBox>(p.box)->setText(QString("earlier ") + p.name);
    type(page.field, page.typedPrefix + host);
    click(page.go);
  }
  // What Timer1 does after its 30 seconds, once the wait has armed it.
  void expireTimer1Soon() {
    if (!window) open();
    QTimer::singleShot(0, window.get(), [this] { get<QTimer>("Timer1")->start(1); });
  }
  // The other pages' boxes kept what they showed.
  void expectOtherBoxesKept(const Page& page) {
    for (const Page& p : kEveryPage)
      if (std::string(p.box) != page.box) {
        EXPECT_EQ(text(p.box), std::string("earlier ") + p.name) << p.box;
      }
  }
};

class PeerRun : public ::testing::Test, public PeerRunFixture {};

// What the reverse lookup of an answering address does.
enum class Reverse { NoName, Refused, TimedOut };

struct ReverseCase {
  Page page;
  Reverse reverse;
};

void PrintTo(const ReverseCase& c, std::ostream* os) {
  *os << c.page.name << " " << static_cast<int>(c.reverse);
}

class AddressWithoutName : public ::testing::TestWithParam<ReverseCase>, public PeerRunFixture {};

// The reverse lookup finds no name, fails or times out: the run goes on,
// the address standing for its name.
TEST_P(AddressWithoutName, IsProbedAllTheSame) {
  const ReverseCase& c = GetParam();
  open();
  if (c.reverse == Reverse::Refused) {
    fp.onAsyncByAddr = [this](uint32_t) {
      fp.lastError = platform::wsa::ENOBUFS_;
      return platform::HANDLE{0};
    };
  } else if (c.reverse == Reverse::TimedOut) {
    fp.answerLookups = false;
    expireTimer1Soon();
  }
  run(c.page, "10.88.3.5");
  const std::string shown = text(c.page.box);
  EXPECT_EQ(shown.rfind("Contacting host: 10.88.3.5\r\nHost Name: 10.88.3.5\r\n", 0), 0u) << shown;
  EXPECT_EQ(shown.find("No host found."), std::string::npos);
  EXPECT_EQ(shown.find("TimeOut"), std::string::npos);
  EXPECT_GE(fp.count("socket"), 1);
  EXPECT_EQ(fp.count("WSAAsyncGetHostByAddr"), 1);
  EXPECT_EQ(window->state().PeerName, "10.88.3.5");
  EXPECT_EQ(window->state().PeerIP, "10.88.3.5");
  EXPECT_EQ(window->state().PeerSockAddr.si_family, platform::AF_INET_);
  expectOtherBoxesKept(c.page);
  EXPECT_FALSE(get<QTimer>("Timer1")->isActive());
}

std::vector<ReverseCase> everyReverseCase() {
  std::vector<ReverseCase> out;
  for (const Page& page : kProbingPages)
    for (Reverse r : {Reverse::NoName, Reverse::Refused, Reverse::TimedOut})
      out.push_back({page, r});
  return out;
}

std::string reverseCaseName(const ::testing::TestParamInfo<ReverseCase>& paramInfo) {
  static const char* const kReverseNames[] = {"NoName", "Refused", "TimedOut"};
  return std::string(paramInfo.param.page.name) + "_" +
         kReverseNames[static_cast<int>(paramInfo.param.reverse)];
}

INSTANTIATE_TEST_SUITE_P(ProbingPages, AddressWithoutName, ::testing::ValuesIn(everyReverseCase()),
                         reverseCaseName);

// The Name Lookup page answers what it was asked: that address has no name.
TEST_F(PeerRun, TheLookupPageFindsNoNameForAnAddressWithoutOne) {
  run(kLookup, "10.88.3.5");
  EXPECT_EQ(text("Namelook"), "No host found.");
  EXPECT_EQ(fp.count("socket"), 0);
}

// An address with a name shows the name, as before.
TEST_F(PeerRun, AnAddressWithAReverseNameShowsIt) {
  fp.hostsByAddr[addrKey(10, 88, 3, 5)] = fake::host("dest.dept.test", {}, {{10, 88, 3, 5}});
  for (const Page& page : kProbingPages) {
    SCOPED_TRACE(page.name);
    run(page, "10.88.3.5");
    EXPECT_EQ(text(page.box).rfind("Contacting host: 10.88.3.5\r\nHost Name: dest.dept.test", 0),
              0u);
  }
}

struct MessageCase {
  Page page;
  bool timesOut;
  std::string shown;  // after the refused request's error text, when it is refused
};

void PrintTo(const MessageCase& c, std::ostream* os) {
  *os << c.page.name << (c.timesOut ? " time-out" : " refused");
}

class LookupMessage : public ::testing::TestWithParam<MessageCase>, public PeerRunFixture {};

// The message of a refused request or a time-out, on the asking page alone.
TEST_P(LookupMessage, ShowsOnThePageThatAsked) {
  const MessageCase& c = GetParam();
  const std::string refused(net::errorText(platform::wsa::ENOBUFS_));
  if (c.timesOut) {
    fp.answerLookups = false;
  } else {
    fp.onAsyncByName = [this](const char*) {
      fp.lastError = platform::wsa::ENOBUFS_;
      return platform::HANDLE{0};
    };
  }
  open();
  if (c.timesOut) expireTimer1Soon();
  run(c.page, "silent.dept.test");
  std::string expected = c.shown;
  if (!c.timesOut) expected.replace(expected.find("ERR"), 3, refused);
  EXPECT_EQ(text(c.page.box), expected);
  expectOtherBoxesKept(c.page);
  EXPECT_EQ(fp.count("socket"), 0);
  EXPECT_FALSE(get<QTimer>("Timer1")->isActive());
}

INSTANTIATE_TEST_SUITE_P(
    EveryPage, LookupMessage,
    ::testing::Values(MessageCase{kLookup, true, "TimeOut\r\nNo host found."},
                      MessageCase{kPing, true, "TimeOut\r\nNo host found."},
                      MessageCase{kTrace, true, "TimeOut\r\nNo host found."},
                      MessageCase{kFinger, true, "\r\nTimeOut\r\nNo host found."},
                      MessageCase{kLookup, false, "ERR\r\nNo host found."},
                      MessageCase{kPing, false, "ERR\r\nNo host found."},
                      MessageCase{kTrace, false, "ERR\r\nNo host found."},
                      MessageCase{kFinger, false, "\r\nERR\r\nNo host found."}),
    [](const auto& paramInfo) {
      return std::string(paramInfo.param.page.name) +
             (paramInfo.param.timesOut ? "_TimeOut" : "_Refused");
    });

// A name beyond ASCII is asked for in its IDNA form and shown in Unicode;
// one that IDNA refuses is not asked for at all. Names are UTF-8 whatever
// the locale: the POSIX one, where no LANG is set, too.
class IdnaNamesInLocale : public ::testing::TestWithParam<const char*>, public PeerRunFixture {};

TEST_P(IdnaNamesInLocale, NamesBeyondAsciiGoByTheirIdnaForm) {
  const support::ProcessLocale locale(GetParam());
  ASSERT_TRUE(locale.inForce()) << GetParam();
  std::vector<std::string> asked;
  fp.onAsyncByName = [&](const char* name) {
    asked.emplace_back(name);
    return platform::HANDLE{1};
  };
  fp.hostsByName["xn--bcher-kva.test"] =
      fake::host("xn--bcher-kva.test", {"www.xn--bcher-kva.test"}, {{10, 88, 4, 4}});
  const struct {
    Page page;
    std::string shown;
  } found[] = {
      {kLookup, "PeerIP addr: 10.88.4.4\r\nPeerName: bücher.test\r\nAlias: www.bücher.test"},
      {kPing, "Contacting host: 10.88.4.4\r\nHost Name: bücher.test\r\nAlias: www.bücher.test"},
      {kFinger, "Contacting host: 10.88.4.4\r\nHost Name: bücher.test"},
  };
  for (const auto& c : found) {
    SCOPED_TRACE(c.page.name);
    asked.clear();
    run(c.page, "bücher.test");
    EXPECT_EQ(text(c.page.box).substr(0, c.shown.size()), c.shown);
    EXPECT_EQ(asked, std::vector<std::string>{"xn--bcher-kva.test"});
  }
  for (const Page& page : {kLookup, kPing, kFinger}) {
    SCOPED_TRACE(page.name);
    asked.clear();
    fp.addrInfoNames.clear();
    run(page, "-bücher.test");
    EXPECT_EQ(text(page.box),
              std::string(page.name) == "Finger" ? "\r\nNo host found." : "No host found.");
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(fp.addrInfoNames.empty());
  }
}
INSTANTIATE_TEST_SUITE_P(Locales, IdnaNamesInLocale, ::testing::Values("C", "C.UTF-8"),
                         [](const auto& paramInfo) {
                           return std::string(paramInfo.param[1] == '\0' ? "Posix" : "CUtf8");
                         });

}  // namespace

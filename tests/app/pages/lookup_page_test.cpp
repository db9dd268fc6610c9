// The Name Lookup page and the host resolution behind it, on the fake layer.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include <functional>

#include "net/error_texts.h"
#include "tests/support/manual_clock.h"
#include "tests/support/window_fixture.h"

namespace {

uint32_t addrKey(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t key;
  std::memcpy(&key, bytes, 4);
  return key;
}

// A window on a fake layer, built after the test has scripted the fake.
class Harness : public support::WindowFixture {
 public:
  // Types `host` into the page and clicks Go; returns the answer box.
  std::string lookup(const std::string& host) {
    if (!window) open();
    window->findChild<QLineEdit*>("Lookfor")->setText(QString::fromStdString(host));
    window->findChild<QPushButton*>("golook")->click();
    return answer();
  }
  std::string answer() { return text("Namelook"); }
  std::string progress() { return text("Progress"); }
  QTimer* timer1() { return window->findChild<QTimer*>("Timer1"); }
  MainState& state() { return window->state(); }

  // Runs `action` once the page is inside its wait.
  void duringWait(int afterMs, std::function<void()> action) {
    QTimer::singleShot(afterMs, window.get(), std::move(action));
  }
  // What Timer1 does after its 30 seconds, without waiting for them.
  void expireTimer1Soon() {
    duringWait(0, [this] { timer1()->start(1); });
  }
};

class LookupPageTest : public ::testing::Test, public Harness {};

TEST_F(LookupPageTest, FoundHostLinesShowAnAliasOfFourCharactersOrMore) {
  struct Case {
    std::vector<std::string> aliases;
    const char* expected;
  } cases[] = {
      {{}, "PeerIP addr: 192.168.7.9\r\nPeerName: gw.example.net"},
      {{"www"}, "PeerIP addr: 192.168.7.9\r\nPeerName: gw.example.net"},
      {{"mail", "www"}, "PeerIP addr: 192.168.7.9\r\nPeerName: gw.example.net\r\nAlias: mail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    fp.hostsByName["gw"] =
        fake::host("gw.example.net", c.aliases, {{192, 168, 7, 9}, {10, 0, 0, 3}});
    EXPECT_EQ(lookup("  gw "), c.expected);
    EXPECT_EQ(state().PeerAlias, c.aliases.empty() ? "" : c.aliases.front());
    EXPECT_EQ(state().HostText, "gw");
  }
}

// Which way a host text goes: by address when it is a complete address,
// by name (unchanged) otherwise, however it starts.
TEST_F(LookupPageTest, OnlyACompleteAddressGoesTheAddressWay) {
  std::vector<std::string> namesAsked;
  fp.onAsyncByName = [&](const char* name) {
    namesAsked.emplace_back(name);
    return platform::HANDLE{1};
  };
  fp.hostsByAddr[addrKey(10, 0, 0, 1)] = fake::host("ten.example", {}, {{10, 0, 0, 1}});
  fp.hostsByAddr[addrKey(1, 2, 3, 4)] = fake::host("four.example", {}, {{1, 2, 3, 4}});
  fp.hostsByName["123.dept.test"] = fake::host("123.dept.test", {}, {{10, 88, 1, 23}});
  fp.hostsByName["1234host"] = fake::host("1234host.dept.test", {}, {{10, 88, 1, 34}});
  struct Case {
    const char* host;
    bool byAddress;
    uint32_t address;
    const char* expected;
  } cases[] = {
      {"10.0.0.1", true, addrKey(10, 0, 0, 1), "PeerIP addr: 10.0.0.1\r\nPeerName: ten.example"},
      {"1.2.3.4", true, addrKey(1, 2, 3, 4), "PeerIP addr: 1.2.3.4\r\nPeerName: four.example"},
      {"123.dept.test", false, 0, "PeerIP addr: 10.88.1.23\r\nPeerName: 123.dept.test"},
      {"1234host", false, 0, "PeerIP addr: 10.88.1.34\r\nPeerName: 1234host.dept.test"},
      {"10.0", false, 0, "No host found."},
      {"abcd.example", false, 0, "No host found."},
      // An address without a name is not found here: that is the answer.
      {"10.0.0.2", true, addrKey(10, 0, 0, 2), "No host found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    fp.calls.clear();
    namesAsked.clear();
    EXPECT_EQ(lookup(c.host), c.expected);
    const auto byAddr = fp.callsNamed("WSAAsyncGetHostByAddr");
    ASSERT_EQ(byAddr.size(), c.byAddress ? 1u : 0u);
    if (c.byAddress) {
      EXPECT_EQ(static_cast<uint32_t>(byAddr[0].a), c.address);
      EXPECT_TRUE(namesAsked.empty());
    } else {
      EXPECT_EQ(namesAsked, std::vector<std::string>{c.host});
    }
    EXPECT_EQ(progress(), "");
  }
}

TEST_F(LookupPageTest, FailedLookupAfterASuccessLeavesNoTextsBehind) {
  fp.hostsByName["gw"] = fake::host("gw.example.net", {"gateway"}, {{192, 168, 7, 9}});
  // Too many aliases for the 1024-byte area: the layer answers with an error.
  std::vector<std::string> many(60, std::string(30, 'a'));
  fp.hostsByName["crowded"] = fake::host("crowded.example", many, {{10, 9, 9, 9}});
  for (const char* failing : {"nowhere", "crowded"}) {
    SCOPED_TRACE(failing);
    ASSERT_NE(lookup("gw"), "No host found.");
    EXPECT_EQ(lookup(failing), "No host found.");
    EXPECT_EQ(state().PeerName, "");
    EXPECT_EQ(state().PeerAlias, "");
    EXPECT_EQ(state().PeerIP, "");
    EXPECT_EQ(progress(), "");
  }
}

// The message of a refused request is this page's, above its answer; the
// Ping page keeps what it shows.
TEST_F(LookupPageTest, RefusedRequestReportsItsErrorInThisPagesBox) {
  fp.onAsyncByName = [&](const char*) {
    fp.lastError = platform::wsa::ENOBUFS_;
    return platform::HANDLE{0};
  };
  open();
  window->findChild<OutputBox*>("Progress")->setText("ping output");
  EXPECT_EQ(lookup("gw"),
            std::string(net::errorText(platform::wsa::ENOBUFS_)) + "\r\nNo host found.");
  EXPECT_EQ(progress(), "ping output");
  EXPECT_EQ(state().LastResult, 0);
  EXPECT_EQ(state().LastError, platform::wsa::ENOBUFS_);
  EXPECT_FALSE(timer1()->isActive());
}

TEST_F(LookupPageTest, ClearEmptiesBothBoxes) {
  lookup("nowhere");
  window->findChild<QPushButton*>("ClearNLook")->click();
  EXPECT_EQ(answer(), "");
  EXPECT_EQ(window->findChild<QLineEdit*>("Lookfor")->text(), "");
}

// The whole 30 seconds, on a clock that the test advances: the lookup still
// waits at 29.999 s and gives up at 30 s, while the window goes on.
TEST_F(LookupPageTest, UnansweredLookupTimesOutAfterThirtySeconds) {
  fp.answerLookups = false;
  open();
  support::ManualClock clock;
  window->useTimeLimitClock(&clock);
  int armedInterval = -1;
  bool windowResponded = false;
  bool waitingJustBefore = false;
  duringWait(0, [&] {
    armedInterval = timer1()->interval();
    windowResponded = timer1()->isActive();
    clock.advance(29999);
    duringWait(0, [&] {
      waitingJustBefore = clock.armed() && fp.pendingHostLookups().size() == 1;
      clock.advance(1);
    });
  });
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_EQ(lookup("silent.example"), "TimeOut\r\nNo host found.");
  EXPECT_LT(elapsed.elapsed(), 10000);
  EXPECT_TRUE(waitingJustBefore);
  EXPECT_TRUE(windowResponded);
  EXPECT_EQ(armedInterval, 30000);
  EXPECT_EQ(progress(), "");
  EXPECT_FALSE(timer1()->isActive());
  EXPECT_FALSE(clock.armed());
  EXPECT_EQ(state().PeerName + state().PeerAlias + state().PeerIP, "");
  ASSERT_EQ(fp.cancelled.size(), 1u);
  EXPECT_EQ(fp.cancelled[0], static_cast<platform::HANDLE>(state().LastResult));
  EXPECT_TRUE(fp.pendingHostLookups().empty());
}

TEST_F(LookupPageTest, AnswerArrivingDuringTheWaitEndsIt) {
  fp.answerLookups = false;
  open();
  duringWait(200, [&] {
    ASSERT_EQ(fp.pendingHostLookups().size(), 1u);
    fp.completeHostLookup(fp.pendingHostLookups()[0],
                          fake::host("slow.example", {"slowpoke"}, {{10, 2, 0, 0}}));
  });
  EXPECT_EQ(lookup("slow"), "PeerIP addr: 10.2.0.0\r\nPeerName: slow.example\r\nAlias: slowpoke");
  EXPECT_FALSE(timer1()->isActive());
  EXPECT_TRUE(fp.cancelled.empty());
  EXPECT_EQ(progress(), "");
}

// A layer that cannot withdraw a timed-out request in time still delivers
// its answer later; that answer belongs to no later lookup.
TEST_F(LookupPageTest, LateAnswerOfATimedOutRequestNeverShowsInTheNextLookup) {
  fp.answerLookups = false;
  fp.onCancelAsync = [](platform::HANDLE) { return platform::SOCKET_ERROR; };
  open();
  expireTimer1Soon();
  ASSERT_EQ(lookup("first"), "TimeOut\r\nNo host found.");
  const platform::HANDLE stale = fp.pendingHostLookups().at(0);

  // The stale answer comes while the next lookup waits: it must not end the
  // wait, and the next lookup's own "no such host" must stay that.
  window->findChild<OutputBox*>("Progress")->setText("");
  duringWait(100, [&] {
    fp.completeHostLookup(stale, fake::host("first.example", {"firstalias"}, {{10, 1, 0, 1}}));
  });
  duringWait(300, [&] {
    for (auto task : fp.pendingHostLookups())
      if (task != stale) fp.completeHostLookup(task, std::nullopt);
  });
  EXPECT_EQ(lookup("second"), "No host found.");
  EXPECT_EQ(state().PeerName + state().PeerAlias + state().PeerIP, "");
  EXPECT_EQ(progress(), "");

  // Queued before the next lookup starts, it is passed over for the real answer.
  fp.answerLookups = false;
  expireTimer1Soon();
  lookup("third");
  const platform::HANDLE stale2 = fp.pendingHostLookups().at(0);
  fp.completeHostLookup(stale2, fake::host("third.example", {}, {{10, 3, 0, 3}}));
  fp.answerLookups = true;
  fp.hostsByName["fourth"] = fake::host("fourth.example", {}, {{10, 4, 0, 4}});
  EXPECT_EQ(lookup("fourth"), "PeerIP addr: 10.4.0.4\r\nPeerName: fourth.example");
}

TEST_F(LookupPageTest, SecondGoDuringAWaitDoesNothing) {
  fp.answerLookups = false;
  open();
  std::string answerDuringWait;
  duringWait(100, [&] {
    window->findChild<QLineEdit*>("Lookfor")->setText("other");
    window->findChild<QPushButton*>("golook")->click();
    answerDuringWait = answer();
    fp.completeHostLookup(fp.pendingHostLookups().at(0),
                          fake::host("first.example", {}, {{10, 1, 0, 1}}));
  });
  EXPECT_EQ(lookup("first"), "PeerIP addr: 10.1.0.1\r\nPeerName: first.example");
  EXPECT_EQ(answerDuringWait, "");
  EXPECT_EQ(fp.count("WSAAsyncGetHostByName"), 1);
  EXPECT_FALSE(window->runUnderway());
}

// A handler that resolves while a resolution waits would steal its answer
// and stop Timer1 under it; the inner call gives up at once instead.
TEST_F(LookupPageTest, ResolutionStartedInsideAWaitLeavesTheWaitIntact) {
  fp.answerLookups = false;
  open();
  duringWait(100, [&] {
    state().HostText = "inner";
    window->GetPeerName();
    EXPECT_TRUE(timer1()->isActive());
    fp.completeHostLookup(fp.pendingHostLookups().at(0),
                          fake::host("outer.example", {}, {{10, 1, 0, 1}}));
  });
  EXPECT_EQ(lookup("outer"), "PeerIP addr: 10.1.0.1\r\nPeerName: outer.example");
  EXPECT_EQ(fp.count("WSAAsyncGetHostByName"), 1);
  EXPECT_EQ(progress(), "");
}

TEST_F(LookupPageTest, LookupIsRefusedWhileAnotherRunIsUnderway) {
  open();
  ASSERT_TRUE(window->beginRun());
  window->findChild<OutputBox*>("Namelook")->setText("kept");
  EXPECT_EQ(lookup("nowhere"), "kept");
  EXPECT_EQ(fp.count("WSAAsyncGetHostByName"), 0);
  window->endRun();
}

TEST_F(LookupPageTest, OwnAddressComesFromTheBlockingLookup) {
  fp.hostsByName["fakehost"] = fake::host("fakehost", {}, {{192, 168, 0, 10}, {10, 0, 0, 1}});
  open();
  EXPECT_EQ(window->GetMyAddr("fakehost"), "192.168.0.10");
  EXPECT_EQ(window->GetMyAddr("unknown"), "0.0.0.0");
  EXPECT_EQ(window->GetMyIPAddr(addrKey(10, 0, 200, 0)), "10.0.200.0");
}

}  // namespace

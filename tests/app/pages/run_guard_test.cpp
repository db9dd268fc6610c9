// One run at a time: a "Go" clicked while a ping or trace runs does nothing,
// and "Exit" during a run ends the process at once.
#include <QCheckBox>
#include <QLineEdit>

#include "tests/app/pages/page_fixture.h"

namespace probe {
namespace {

using platform::IcmpEchoReply;
using platform::IpOptionInformation;
using platform::SocketSet;
using platform::TimeVal;

// One way of running ping or trace: the field and mode box to set, the button that starts it and
// the Exit button on the same page.
struct RunCase {
  const char* name;
  const char* hostField;
  const char* modeBox;
  bool service;
  const char* go;
  const char* exit;
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

const RunCase kRuns[] = {
    {"RawPing", "PingHost", "Check2", false, "Go_Ping", "ExitPing"},
    {"ServicePing", "PingHost", "Check2", true, "Go_Ping", "ExitPing"},
    {"RawTrace", "TraceCmd", "Check1", false, "GoTrace", "TraceExit"},
    {"ServiceTrace", "TraceCmd", "Check1", true, "GoTrace", "TraceExit"},
};

class RunGuard : public PageTest, public ::testing::WithParamInterface<RunCase> {
 protected:
  // Returns only when the run has ended, so whatever should happen during it must be installed
  // with onFirstWait beforehand.
  void start() {
    const RunCase& r = GetParam();
    find<QLineEdit>(r.hostField)->setText("target");
    find<QCheckBox>(r.modeBox)->setChecked(r.service);
    button(r.go)->click();
  }
  // Calls `during` the first time the run waits on the network.
  void onFirstWait(std::function<void()> during) {
    // Both handlers share this one function, so it fires once whichever call the run waits in.
    auto once = std::make_shared<std::function<void()>>(std::move(during));
    fp.onSelect = [once](SocketSet*, SocketSet*, SocketSet*, const TimeVal*) {
      // The function is taken out before it is called, so a wait reached from within it cannot
      // start it again. Returning 0 then makes every wait a time-out.
      if (*once) std::exchange(*once, nullptr)();
      return 0;
    };
    fp.onIcmpSendEcho = [once](uint32_t, const IpOptionInformation*, IcmpEchoReply*) -> uint32_t {
      if (*once) std::exchange(*once, nullptr)();
      return 0;
    };
  }
};

// Separate suites, so that each test gets its own instantiation over the same table of runs.
class SecondGo : public RunGuard {};
class ExitDuringRun : public RunGuard {};

TEST_P(SecondGo, OnAnyPageDuringTheRunDoesNothing) {
  const RunCase& r = GetParam();
  const bool trace = std::string(r.go) == "GoTrace";
  fp.hostsByName["other"] = fake::host("other.example", {}, {{10, 9, 9, 9}});
  onFirstWait([this] {
    for (const char* field : {"PingHost", "TraceCmd", "FingerCmd", "Lookfor"})
      find<QLineEdit>(field)->setText("other");
    // The clicks are queued, not made here, so they arrive while the run is still under way.
    for (const char* go : {"Go_Ping", "GoTrace", "GoFinger", "golook", "GoServices"})
      clickLater(go);
  });
  start();
  // The single lookup belongs to the run itself; a second "Go" that got through would add another,
  // or a service lookup by port.
  EXPECT_EQ(fp.count("WSAAsyncGetHostByName"), 1);
  EXPECT_EQ(fp.count("WSAAsyncGetServByPort"), 0);
  // A raw trace opens two sockets, a raw ping one, and a service run none.
  EXPECT_EQ(fp.count("socket"), r.service ? 0 : trace ? 2 : 1);
  // Only one of the two calls occurs in a given mode, so their sum fits both.
  EXPECT_EQ(fp.count("send") + fp.count("IcmpSendEcho"), trace ? 26 : 4);
  EXPECT_EQ(box(trace ? "Progress" : "TraceText"), "");
  EXPECT_EQ(box(trace ? "TraceText" : "Progress").rfind("Contacting host: 10.0.0.9\r\n", 0), 0u);
  EXPECT_FALSE(window().runUnderway());
}

TEST_P(ExitDuringRun, EndsTheProcessWithStatusZero) {
  // The threadsafe style starts the test program anew for the child instead of continuing in a
  // bare fork, which matters with Qt and its threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        onFirstWait([this] { button(GetParam().exit)->click(); });
        start();
      },
      ::testing::ExitedWithCode(0), "");
}

auto runName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Runs, SecondGo, ::testing::ValuesIn(kRuns), runName);
INSTANTIATE_TEST_SUITE_P(Runs, ExitDuringRun, ::testing::ValuesIn(kRuns), runName);

// One socket for the ping and two for the trace make three. The last click, with an empty host,
// shows that the page answers again and that a refused run keeps no claim.
TEST_F(PageTest, AFinishedRunFreesTheWayForTheNext) {
  find<QLineEdit>("PingHost")->setText("target");
  button("Go_Ping")->click();
  find<QLineEdit>("TraceCmd")->setText("target");
  button("GoTrace")->click();
  EXPECT_EQ(fp.count("socket"), 3);
  find<QLineEdit>("PingHost")->setText("");
  button("Go_Ping")->click();
  EXPECT_EQ(box("Progress"), "NoData\r\n");
  EXPECT_FALSE(window().runUnderway());
}

}  // namespace
}  // namespace probe

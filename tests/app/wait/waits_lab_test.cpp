// The window as the program builds it (the real layer behind the responsive
// one) during each kind of wait on a silent lab network: it keeps
// processing its events, Exit ends it at once, and the page's text is what
// it always was.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/wait/responsive_platform.h"
#include "app/widgets/output_box.h"
#include "app/window/main_window.h"
#include "net/error_texts.h"
#include "platform/linux/platform.h"
#include "tests/netlab/lab.h"
#include "tests/support/window_fixture.h"

namespace {

using netlab::env;

// Set by the test before it starts its child; the child, which runs the
// test again from its start, finds the lab already silenced.
constexpr const char* kStampVariable = "NETSONDE_EXIT_STAMP";

int64_t monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

void dropFingerConnections() {
  ASSERT_EQ(netlab::runIn(env("NETLAB_NS_DEST"),
                          "nft add table inet waits && "
                          "nft add chain inet waits in '{ type filter hook input priority 0; }' && "
                          "nft add rule inet waits in tcp dport 79 drop"),
            0);
}

// Nothing the resolver asks is answered, the local host name included.
void silenceResolver() {
  ASSERT_EQ(netlab::runIn(env("NETLAB_NS_DNS"),
                          "nft add table inet waits && "
                          "nft add chain inet waits in '{ type filter hook input priority 0; }' && "
                          "nft add rule inet waits in udp dport 53 drop && "
                          "nft add rule inet waits in tcp dport 53 drop"),
            0);
}

std::string repeat(int times, const std::string& s) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

struct LabWait {
  const char* name;
  bool byAddress;  // the host typed as its address, not its name
  const char* field;
  const char* prefix;   // before the host in the field
  const char* modeBox;  // nullptr: the page has none
  bool service;
  const char* go;
  const char* box;
  const char* exit;
  const char* waiting;  // in the box once the run waits
  void (*silence)();
  // The text, from the header lines on.
  std::function<std::string(const std::string& dest, const std::string& header)> text;
};
void PrintTo(const LabWait& c, std::ostream* os) { *os << c.name; }

const LabWait kWaits[] = {
    {"SilentPing", false, "PingHost", "", "Check2", false, "Go_Ping", "Progress", "ExitPing",
     "Sent: ", netlab::silenceDestination,
     [](const std::string&, const std::string& header) {
       return header + repeat(4, "\r\nSent: 42 bytes. Waiting for reply....Received: Time Out") +
              "\r\nEnd ping: 4 packets sent, 0 received";
     }},
    {"SilentTraceHop", false, "TraceCmd", "", "Check1", false, "GoTrace", "TraceText", "TraceExit",
     "1 hop sent.", netlab::silenceRouters,
     [](const std::string&, const std::string& header) {
       std::string text = header;
       for (int hop = 0; hop < 4; ++hop)
         text += "\r\n" + std::to_string(hop) + " hop sent. Waiting for reply....Received Time Out";
       return text +
              "\r\n4 hop sent. Waiting for reply....Received from: " + env("NETLAB_DEST_IP") +
              "\r\nTrace route end: 4 hops found.";
     }},
    {"SilentFingerServer", false, "FingerCmd", "root@", nullptr, false, "GoFinger", "FingerText",
     "Command4", "Waiting for reply...",
     [] {
       const std::string ns = env("NETLAB_NS_DEST");
       // Ends by itself after its lifetime; the lab ends it sooner.
       netlab::runIn(ns, std::string("setsid ") + FINGER_SCRIPTED_SERVER + " silent --address " +
                             env("NETLAB_DEST_IP") +
                             " --lifetime 100 </dev/null >/dev/null 2>&1 &");
       ASSERT_TRUE(netlab::waitUntil(ns, "ss -Hltn 'sport = :79' | grep -q ."));
     },
     [](const std::string&, const std::string& header) {
       return header + "\r\nFinger Command sent. Waiting for reply...\r\n\r\nTime Out";
     }},
    {"DroppedFingerConnect", false, "FingerCmd", "root@", nullptr, false, "GoFinger", "FingerText",
     "Command4", "Host Name: ", dropFingerConnections,
     [](const std::string&, const std::string& header) {
       return header + "\r\n" + std::string(net::errorText(10060));
     }},
    {"SilentEchoService", false, "PingHost", "", "Check2", true, "Go_Ping", "Progress", "ExitPing",
     "Sent 48 bits", netlab::silenceDestination,
     [](const std::string& dest, const std::string& header) {
       return header + repeat(4, "\r\nSent 48 bits to " + dest + "...Received: Time Out") +
              "\r\nPing end. ";
     }},
    // The lab's runner maps the destination's address to its name in the
    // hosts file and gives the resolver 20 s.
    {"SilentResolverForTheLocalName", true, "PingHost", "", "Check2", false, "Go_Ping", "Progress",
     "ExitPing", "", silenceResolver,
     [](const std::string&, const std::string& header) {
       return header + repeat(4, "\r\nSent: 42 bytes. Waiting for reply....Received: 42 bytes") +
              "\r\nEnd ping: 4 packets sent, 4 received";
     }},
};

class LiveWindow : public ::testing::TestWithParam<LabWait>, public support::WindowFixture {
 protected:
  void SetUp() override {
    NETLAB_REQUIRE_LAB();
    dest_ = env("NETLAB_DEST_NAME");
    header_ = "Contacting host: " + env("NETLAB_DEST_IP") + "\r\nHost Name: " + dest_;
  }

  void silenceOnce() {
    if (std::getenv(kStampVariable) == nullptr) GetParam().silence();
  }

  // As the program builds it: the real layer behind the responsive one.
  void openWindow(Exit exit) {
    openOnLinux(exit, Layer::Responsive);
    show();
  }

  std::string box() const { return text(GetParam().box); }

  void run() const {
    const LabWait& w = GetParam();
    const std::string host = w.byAddress ? env("NETLAB_DEST_IP") : dest_;
    type(w.field, w.prefix + host);
    if (w.modeBox) get<QCheckBox>(w.modeBox)->setChecked(w.service);
    click(w.go);
  }

  std::string dest_, header_;
};

TEST_P(LiveWindow, ATenMillisecondTimerKeepsTimeAndTheTextIsTheSame) {
  silenceOnce();
  // On a busy machine the other jobs would hold this thread off the CPU
  // when its timer is due, tens of milliseconds at a time; what is measured
  // here is the window's event loop, not the machine. The lab runs as root.
  ASSERT_EQ(setpriority(PRIO_PROCESS, 0, -10), 0) << std::strerror(errno);
  openWindow(Exit::Recorded);
  QElapsedTimer sinceTick;
  qint64 longestMs = 0;
  int ticks = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longestMs = std::max(longestMs, sinceTick.restart());
    ++ticks;
  });
  tick.start(10);
  sinceTick.start();
  QElapsedTimer clock;
  clock.start();
  run();
  longestMs = std::max(longestMs, sinceTick.elapsed());
  const qint64 ranMs = clock.elapsed();

  EXPECT_EQ(box(), GetParam().text(dest_, header_));
  EXPECT_GT(ranMs, 15000) << "the run did not wait";
  EXPECT_LE(longestMs, 10 + 50);
  EXPECT_GT(ticks, ranMs / 10 / 2);
}

TEST_P(LiveWindow, ExitInTheMiddleOfTheWaitEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  silenceOnce();
  const std::string stampFile = "/tmp/netsonde-exit-stamp-" + std::to_string(::getpid());
  if (std::getenv(kStampVariable) == nullptr) setenv(kStampVariable, stampFile.c_str(), 1);
  // Every kind waits from well before this point to well after it.
  constexpr int kClickAtMs = 2500;
  EXPECT_EXIT(
      {
        openWindow(Exit::Real);
        const LabWait& w = GetParam();
        // When the click is due, not when it happens: a window that waits
        // without processing its events clicks late.
        std::ofstream(std::getenv(kStampVariable)) << monotonicNs() + int64_t{kClickAtMs} * 1000000;
        QTimer::singleShot(kClickAtMs, Qt::PreciseTimer, [this, &w] {
          if (box().find(w.waiting) == std::string::npos) {
            std::fputs("not waiting yet\n", stderr);
            std::exit(5);
          }
          click(w.exit);
        });
        QTimer::singleShot(60000, [] { std::exit(3); });
        run();
        std::fputs("the run went on\n", stderr);
        std::exit(4);
      },
      ::testing::ExitedWithCode(0), "");
  const int64_t ended = monotonicNs();
  int64_t due = 0;
  std::ifstream(stampFile) >> due;
  std::remove(stampFile.c_str());
  unsetenv(kStampVariable);
  ASSERT_GT(due, 0) << "the child never started its run";
  EXPECT_LE((ended - due) / 1000000, 200);
}

INSTANTIATE_TEST_SUITE_P(EveryWait, LiveWindow, ::testing::ValuesIn(kWaits),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace

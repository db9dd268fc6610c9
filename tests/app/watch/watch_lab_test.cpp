// The watch window on the real layer, in the lab's line of three routers.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSpinBox>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>

#include "app/watch/watch_window.h"
#include "net/watch/watch_path_view.h"
#include "net/watch/watch_protocol.h"
#include "net/watch/watch_report.h"
#include "platform/linux/platform.h"
#include "tests/netlab/lab.h"
#include "tests/support/own_process.h"

namespace {

using netlab::env;

class WatchLab : public ::testing::Test {
 protected:
  void SetUp() override {
    NETLAB_REQUIRE_LAB();
    layer_ = std::make_unique<platform::LinuxPlatform>();
    ASSERT_NE(layer_->platform().probes, nullptr);
    w_ = std::make_unique<WatchFrm>(layer_->platform());
    w_->show();
  }
  void TearDown() override { w_.reset(); }

  // Runs the window's events for `ms` milliseconds, or until `done` holds.
  void runFor(int ms, const std::function<bool()>& done = {}) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !(done && done()))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    w_->catchUp();
  }
  // Watches `host` at `intervalS` until `rounds` rounds have left, then
  // stops sending and lets the last probes be judged.
  void watch(const std::string& host, double intervalS, int rounds) {
    w_->findChild<QDoubleSpinBox*>("WatchInterval")->setValue(intervalS);
    w_->watch(QString::fromStdString(host));
    const int limitMs = static_cast<int>(rounds * intervalS * 1000) + 20000;
    runFor(limitMs, [&] { return w_->engine().rounds() >= rounds; });
    ASSERT_GE(w_->engine().rounds(), rounds);
    // A round's probes are spread over its interval: let the last one's go
    // out before the pause, and stop short of the next round.
    runFor(static_cast<int>(intervalS * 900));
    statusWhileRunning_ = w_->findChild<QLabel*>("WatchStatus")->text();
    w_->WatchPauseClick();
    runFor(2500);
    std::printf("%s\n", net::reportText(w_->report()).c_str());
  }
  // Chooses the protocol and port in the window, as a user does before
  // Start.
  void choose(const char* protocol, int port) {
    auto* proto = w_->findChild<QComboBox*>("WatchProto");
    proto->setCurrentIndex(proto->findText(protocol));
    ASSERT_EQ(proto->currentText(), protocol);
    if (port > 0) w_->findChild<QSpinBox*>("WatchPort")->setValue(port);
  }
  QString status() const { return w_->findChild<QLabel*>("WatchStatus")->text(); }
  const net::HopStats& hop(int n) const { return w_->engine().hop(n); }
  std::string mostFrequent(int n) const {
    const auto a = hop(n).addresses();
    return a.empty() ? std::string() : a[0].address.text();
  }
  std::vector<std::string> route(bool six) const {
    const char* suffix = six ? "_IP6" : "_IP";
    std::vector<std::string> r;
    for (const char* node : {"NETLAB_R1", "NETLAB_R2", "NETLAB_R3", "NETLAB_DEST"})
      r.push_back(env((std::string(node) + suffix).c_str()));
    return r;
  }

  std::unique_ptr<platform::LinuxPlatform> layer_;
  std::unique_ptr<WatchFrm> w_;
  QString statusWhileRunning_;
};

TEST_F(WatchLab, FiveSecondsOverThreeRouters) {
  const auto expected = route(false);
  watch(expected[3], 1.0, 5);
  ASSERT_EQ(w_->engine().rowCount(), 4);
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(mostFrequent(n), expected[static_cast<size_t>(n - 1)]) << n;
    EXPECT_EQ(hop(n).lost(), 0) << n;
    EXPECT_GE(hop(n).received(), 5) << n;
  }
  // The destination's reverse name, found without blocking.
  runFor(5000, [&] { return w_->report().rows[3].name == env("NETLAB_DEST_NAME"); });
  EXPECT_EQ(w_->report().rows[3].name, env("NETLAB_DEST_NAME"));
}

TEST_F(WatchLab, TheDestinationByName) {
  watch(env("NETLAB_DEST_NAME"), 1.0, 2);
  EXPECT_EQ(w_->engine().target().text(), env("NETLAB_DEST_IP"));
  EXPECT_EQ(w_->engine().destinationHop(), 4);
}

TEST_F(WatchLab, TheLastRouterSilent) {
  const auto expected = route(false);
  watch(expected[3], 0.5, 10);
  ASSERT_EQ(w_->engine().rowCount(), 4);
  EXPECT_DOUBLE_EQ(hop(3).lossPercent(), 100.0);
  EXPECT_EQ(hop(3).received(), 0);
  EXPECT_DOUBLE_EQ(hop(4).lossPercent(), 0.0);
  EXPECT_DOUBLE_EQ(hop(2).lossPercent(), 0.0);
  EXPECT_EQ(w_->engine().lossKinds()[2], net::LossKind::NotForwarded);
}

// Router 2 drops a fifth of what it forwards: the probes to router 3 and to
// the destination, not those that expire at routers 1 and 2.
TEST_F(WatchLab, ALossyLinkAfterTheSecondRouter) {
  const auto expected = route(false);
  watch(expected[3], 0.2, 150);
  ASSERT_EQ(w_->engine().rowCount(), 4);
  for (int n : {1, 2}) EXPECT_EQ(hop(n).lost(), 0) << n;
  for (int n : {3, 4}) {
    EXPECT_GE(hop(n).lossPercent(), 10.0) << n;
    EXPECT_LE(hop(n).lossPercent(), 30.0) << n;
  }
  EXPECT_EQ(w_->engine().lossKinds()[3], net::LossKind::Real);
  const std::string verdict = net::verdictOf(w_->engine()).text;
  std::printf("Verdict: %s\n", verdict.c_str());
  EXPECT_EQ(verdict.rfind("Loss starts at hop 3 and reaches the destination (", 0), 0u) << verdict;
}

// Halfway through, router 2 sends its reports from another address of its
// link towards the client, as after a change of its route back: a new
// responder at hop 2, at the time of day it came, and the old one quiet.
TEST_F(WatchLab, ARouteSwitchedDuringTheWatchIsATimedEvent) {
  const auto expected = route(false);
  w_->findChild<QDoubleSpinBox*>("WatchInterval")->setValue(0.2);
  w_->watch(QString::fromStdString(expected[3]));
  runFor(20000, [&] { return w_->engine().rounds() >= 15; });
  ASSERT_GE(w_->engine().rounds(), 15);
  const std::string other = "10.213.2.9";  // on the lab's link 2, as router 2's own
  ASSERT_EQ(netlab::runIn(netlab::routerNamespace(2),
                          "ip addr add " + other + "/24 dev prev && ip route change " +
                              "10.213.1.0/24 via 10.213.2.1 src " + other),
            0);
  const auto events = [&] { return w_->eventLog().events().size(); };
  runFor(20000, [&] { return events() >= 2; });
  w_->WatchPauseClick();
  runFor(1000);
  const std::string text = net::reportText(w_->report());
  std::printf("%s\n", text.c_str());
  ASSERT_GE(events(), 1u);
  const auto& first = w_->eventLog().events().front();
  EXPECT_EQ(first.kind, net::WatchEventKind::NewResponder);
  EXPECT_EQ(first.hop, 2);
  EXPECT_EQ(first.address.text(), other);
  EXPECT_EQ(first.replaced.text(), expected[1]);
  EXPECT_EQ(first.timeOfDay.size(), 8u);
  EXPECT_NE(text.find("Hop 2: " + other), std::string::npos);
  const auto rows = w_->report().rows;
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const net::WatchReportRow& r) {
    return r.hop == 2 && r.address == other;
  }));
}

// Router 1 spreads flows over two links to router 2, which answers from
// the link each probe came by: with varying flows hop 2 has a row for each
// address, with one flow a single row.
TEST_F(WatchLab, EqualCostPathsAtHopTwo) {
  const auto expected = route(false);
  const std::string second = env("NETLAB_R2_IP_2");
  w_->findChild<QComboBox*>("WatchProto")->setCurrentIndex(1);  // UDP
  const auto hopTwo = [&] {
    std::vector<std::string> addresses;
    for (const auto& r : w_->report().rows)
      if (r.hop == 2) addresses.push_back(r.address);
    return addresses;
  };
  watch(expected[3], 0.2, 30);
  std::vector<std::string> both = hopTwo();
  std::sort(both.begin(), both.end());
  EXPECT_EQ(both, (std::vector<std::string>{expected[1], second}));
  EXPECT_EQ(w_->engine().hop(4).lost(), 0);

  w_->WatchPauseClick();                                       // resumes
  w_->findChild<QComboBox*>("WatchFlow")->setCurrentIndex(1);  // one flow, from the start
  runFor(20000, [&] { return w_->engine().rounds() >= 30; });
  w_->WatchPauseClick();
  runFor(2500);
  std::printf("%s\n", net::reportText(w_->report()).c_str());
  const auto one = hopTwo();
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(one[0] == expected[1] || one[0] == second) << one[0];
  EXPECT_EQ(w_->engine().hop(2).lost(), 0);
}

// The lab's DNS serves the IP-to-ASN service's records for its own
// addresses: router k in AS 64500+k, the destination in AS 64599.
TEST_F(WatchLab, AsNumbersFromTheLabsDns) {
  const auto expected = route(false);
  w_->findChild<QCheckBox*>("WatchAsn")->setChecked(true);
  const auto asOf = [&](int hop) {
    for (const auto& r : w_->report().rows)
      if (r.hop == hop) return r.as;
    return std::string();
  };
  watch(expected[3], 0.5, 4);
  runFor(5000, [&] { return !asOf(1).empty() && !asOf(4).empty(); });
  std::printf("%s\n", net::reportText(w_->report()).c_str());
  EXPECT_EQ(asOf(1), "AS64501 LAB-R1");
  EXPECT_EQ(asOf(3), "AS64503 LAB-R3");
  EXPECT_EQ(asOf(4), "AS64599 LAB-DEST");
  // Asked while the probes went on: every round's probes came back.
  EXPECT_EQ(w_->engine().hop(4).lost(), 0);
}

// The link from router 1 to router 2 takes 1400 bytes; the watch probes
// with TCP, and the path MTU search with UDP beside it.
TEST_F(WatchLab, A1400ByteLink) {
  ASSERT_EQ(netlab::runIn(netlab::routerNamespace(1), "ip link set dev next mtu 1400"), 0);
  const auto expected = route(false);
  w_->findChild<QComboBox*>("WatchProto")->setCurrentIndex(2);  // TCP
  watch(expected[3], 0.5, 4);
  const std::string label = w_->findChild<QLabel*>("WatchMtu")->text().toStdString();
  std::printf("WatchMtu: %s\n", label.c_str());
  EXPECT_EQ(label, "Path MTU 1400 bytes (lowered at hop 2)");
  EXPECT_EQ(w_->report().pathMtu, 1400);
}

TEST_F(WatchLab, FiveSecondsOverIpv6) {
  const auto expected = route(true);
  watch(expected[3], 1.0, 5);
  ASSERT_EQ(w_->engine().rowCount(), 4);
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(mostFrequent(n), expected[static_cast<size_t>(n - 1)]) << n;
    EXPECT_EQ(hop(n).lost(), 0) << n;
  }
}

// A user with no way to ICMP at all (no ping sockets, no helper): the
// window says so, and UDP and TCP watch the route in both families. The
// destination drops echo requests and listens on TCP port 443.
TEST_F(WatchLab, IcmpRefusedSaysUdpAndTcpNeedNoPrivilege) {
  w_->watch(QString::fromStdString(env("NETLAB_DEST_IP")));
  runFor(5000, [&] { return status().contains("refused"); });
  std::printf("status: %s\n", status().toStdString().c_str());
  EXPECT_TRUE(status().contains(
      "ICMP is refused to this user: it needs the ICMP helper, unprivileged ICMP sockets or "
      "root. UDP and TCP need no privilege: choose one under Protocol."));
}

struct NoIcmpCase {
  const char* protocol;
  int port;  // 0: the window's default
  bool six;
};

class WatchLabWithoutIcmp : public WatchLab, public ::testing::WithParamInterface<NoIcmpCase> {};

TEST_P(WatchLabWithoutIcmp, WatchesTheRoute) {
  const NoIcmpCase c = GetParam();
  const auto expected = route(c.six);
  choose(c.protocol, c.port);
  watch(expected[3], 0.5, 6);
  const std::string shown = statusWhileRunning_.toStdString();
  std::printf("status: %s\n", shown.c_str());
  EXPECT_EQ(shown.find("refused"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("could not leave"), std::string::npos) << shown;
  EXPECT_TRUE(w_->windowTitle().contains(c.protocol)) << w_->windowTitle().toStdString();
  ASSERT_EQ(w_->engine().destinationHop(), 4);
  ASSERT_EQ(w_->engine().rowCount(), 4);
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(mostFrequent(n), expected[static_cast<size_t>(n - 1)]) << n;
    EXPECT_EQ(hop(n).lost(), 0) << n;
    EXPECT_GE(hop(n).received(), 6) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(UdpAndTcp, WatchLabWithoutIcmp,
                         ::testing::Values(NoIcmpCase{"UDP", 0, false}, NoIcmpCase{"UDP", 0, true},
                                           NoIcmpCase{"TCP", 443, false},
                                           NoIcmpCase{"TCP", 443, true},
                                           NoIcmpCase{"TCP", 80, false}),
                         [](const auto& named) {
                           const int port = named.param.port;
                           return std::string(named.param.protocol) +
                                  (port ? std::to_string(port) : "") +
                                  (named.param.six ? "v6" : "v4");
                         });

// As a user who has only the helper, router 3 silent: its probes are under
// way when the helper is killed, and go with it.
TEST_F(WatchLab, TheHelperKilledDuringTheWatchIsReplaced) {
  const auto expected = route(false);
  w_->findChild<QDoubleSpinBox*>("WatchInterval")->setValue(0.5);
  w_->watch(QString::fromStdString(expected[3]));
  runFor(20000, [&] { return w_->engine().rounds() >= 4; });
  ASSERT_GE(w_->engine().rounds(), 4);
  const std::vector<pid_t> first = unpriv_test::childPids();
  ASSERT_EQ(first.size(), 1u) << "the helper, alone";
  const int64_t before = hop(4).received();
  kill(first[0], SIGKILL);
  runFor(20000, [&] { return w_->engine().rounds() >= 12; });
  ASSERT_GE(w_->engine().rounds(), 12);
  runFor(400);
  w_->WatchPauseClick();
  runFor(2500);
  const std::string status = w_->findChild<QLabel*>("WatchStatus")->text().toStdString();
  std::printf("%s\n%s\n", status.c_str(), net::reportText(w_->report()).c_str());
  EXPECT_NE(status.find(" The ICMP helper ended; started again."), std::string::npos) << status;
  const std::vector<pid_t> now = unpriv_test::childPids();
  ASSERT_EQ(now.size(), 1u) << "one new helper, the old one reaped";
  EXPECT_NE(now[0], first[0]);
  EXPECT_GE(hop(4).received(), before + 7) << "the new helper serves";
  for (int n : {1, 2, 4}) EXPECT_EQ(hop(n).lost(), 0) << n;
  // Router 3's probes under way at the end failed; they were not lost.
  EXPECT_GE(w_->engine().sendFailures(), 1u);
}

// Another user, alone admitted to ping sockets, binds every identifier in
// 4 processes and replays what he reads of ours (see ping_squatter.cpp):
// the watch through the helper shows only the true hops.
TEST_F(WatchLab, AnotherUsersReplaysAddNoFalseHop) {
  const std::string log = env("NETLAB_DNS_LOG");
  const std::string folder = log.substr(0, log.rfind('/')) + "/squat";
  // The file's one line once it is there (within 60 s), else "".
  const auto await = [](const std::string& path) {
    for (int i = 0; i < 1200; ++i) {
      std::ifstream in(path);
      std::string line;
      if (std::getline(in, line)) return line;
      usleep(50000);
    }
    return std::string();
  };
  std::ofstream(folder + "/go") << "go\n";
  for (int k = 0; k < 4; ++k) ASSERT_FALSE(await(folder + "/bound." + std::to_string(k)).empty());

  // The quiet address never answers: from hop 4 on, every probe is under
  // way until it is judged lost, and his reports of router 1 quoting the
  // next sequence numbers come meanwhile.
  const auto expected = route(false);
  watch(env("NETLAB_SILENT_DEST_IP"), 1.0, 8);
  ASSERT_GE(w_->engine().rowCount(), 4);
  for (int n = 1; n <= 3; ++n) {
    const auto addresses = hop(n).addresses();
    ASSERT_EQ(addresses.size(), 1u) << n;
    EXPECT_EQ(addresses[0].address.text(), expected[static_cast<size_t>(n - 1)]) << n;
    EXPECT_EQ(hop(n).lost(), 0) << n;
  }
  for (int n = 4; n <= w_->engine().rowCount(); ++n) {
    EXPECT_TRUE(hop(n).addresses().empty()) << n << ": " << mostFrequent(n);
    EXPECT_EQ(hop(n).received(), 0) << n;
  }
  std::ofstream(folder + "/stop") << "stop\n";
  size_t read = 0, sent = 0;
  for (int k = 0; k < 4; ++k) {
    const std::string replayed = await(folder + "/replayed." + std::to_string(k));
    size_t heard = 0, replays = 0;
    ASSERT_EQ(std::sscanf(replayed.c_str(), "%zu %zu", &heard, &replays), 2) << replayed;
    read += heard;
    sent += replays;
  }
  std::printf("he read %zu of our answers and quoted requests and sent %zu replays\n", read, sent);
  EXPECT_GT(read, 0u) << "he read nothing of ours: the case proves nothing";
}

}  // namespace

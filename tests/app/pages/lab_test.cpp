// Ping and trace against the lab: a client, a line of forwarding routers and
// a destination, with the real layer underneath.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <iostream>
#include <memory>

#include "app/watch/watch_window.h"
#include "tests/netlab/lab_window.h"

namespace {

using netlab::env;

// Drives the real window against the lab's routers. A test may silence part of the lab, then calls
// ping() or trace(), which return once the run is over, and compares the text left in the box.
class Lab : public LabWindow {
 protected:
  void SetUp() override {
    LabWindow::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // asked for here before the lab's addresses are read.
    if (IsSkipped() || HasFatalFailure()) return;
    routers_ = {env("NETLAB_R1_IP"), env("NETLAB_R2_IP"), env("NETLAB_R3_IP")};
  }

  std::string caption(const char* name) { return find<QPushButton>(name)->text().toStdString(); }

  // Clicks `button` once the box shows `seen`, when the run next processes
  // its events and the 5 ms poll is due: after a wait, not between probes
  // that are answered at once.
  void clickWhenShown(const char* boxName, const std::string& seen, const char* button) {
    // The window owns the timer, so a poll that never sees its text goes away with the window.
    auto* poll = new QTimer(window.get());
    QObject::connect(poll, &QTimer::timeout, [this, poll, boxName, seen, button] {
      if (box(boxName).find(seen) == std::string::npos) return;
      // Stopped before the click, because the text stays in the box and the next tick would click
      // again.
      poll->stop();
      find<QPushButton>(button)->click();
    });
    poll->start(5);
  }

  double ping(bool service) { return ping(service, dest_); }
  // The click handler performs the whole run before click() returns, so the elapsed time is the
  // length of the run in seconds. The box is complete by then and can be read straight away.
  double ping(bool service, const std::string& host) {
    find<QLineEdit>("PingHost")->setText(QString::fromStdString(host));
    find<QCheckBox>("Check2")->setChecked(service);
    QElapsedTimer t;
    t.start();
    find<QPushButton>("Go_Ping")->click();
    return static_cast<double>(t.elapsed()) / 1000.0;
  }
  double trace(bool service) { return trace(service, dest_); }
  double trace(bool service, const std::string& host) {
    find<QLineEdit>("TraceCmd")->setText(QString::fromStdString(host));
    find<QCheckBox>("Check1")->setChecked(service);
    QElapsedTimer t;
    t.start();
    find<QPushButton>("GoTrace")->click();
    return static_cast<double>(t.elapsed()) / 1000.0;
  }

  // The line of a raw hop, whatever the answer. It also fits a service hop that timed out, as both
  // modes word that alike.
  std::string rawHop(int hop, const std::string& answer) {
    return std::to_string(hop) + " hop sent. Waiting for reply...." + answer;
  }
  std::string serviceHop(int hop, const std::string& from) {
    return std::to_string(hop) + " hop sent. Waiting for reply....Received from: " + from;
  }

  std::vector<std::string> routers_;
};

TEST_F(Lab, RawPingToAnAnsweringHost) {
  ping(false);
  std::string expected = header_;
  for (int i = 0; i < 4; ++i)
    expected += "\r\nSent: 42 bytes. Waiting for reply....Received: 42 bytes";
  expected += "\r\nEnd ping: 4 packets sent, 4 received";
  EXPECT_EQ(box("Progress"), expected);
  EXPECT_EQ(caption("CancelPing"), "Clear");
}

TEST_F(Lab, ServicePingToAnAnsweringHost) {
  ping(true);
  const auto l = lines(box("Progress"));
  ASSERT_EQ(l.size(), 7u) << box("Progress");
  const std::string sent = "Sent 48 bits to " + dest_ + "...Receiving trip time = ";
  for (int i = 2; i < 6; ++i) {
    EXPECT_EQ(l[i].rfind(sent, 0), 0u) << l[i];
    // The trip time varies from run to run, so only its form is checked: what follows the fixed
    // text must be digits and nothing else.
    const std::string rtt = l[i].substr(sent.size());
    EXPECT_FALSE(rtt.empty());
    EXPECT_EQ(rtt.find_first_not_of("0123456789"), std::string::npos) << l[i];
  }
  EXPECT_EQ(l[6], "Ping end. ");
  // Unlike the raw ping, the service ping leaves its button reading Stop.
  EXPECT_EQ(caption("CancelPing"), "Stop");
}

TEST_F(Lab, RawPingToASilentHost) {
  netlab::silenceDestination();
  const double seconds = ping(false);
  std::string expected = header_;
  for (int i = 0; i < 4; ++i)
    expected += "\r\nSent: 42 bytes. Waiting for reply....Received: Time Out";
  expected += "\r\nEnd ping: 4 packets sent, 0 received";
  EXPECT_EQ(box("Progress"), expected);
  // Each of the four probes waits about 10 seconds. The lower bound of 38 seconds shows that none
  // was cut short, and the upper one of 60 leaves room for a slow machine.
  EXPECT_GT(seconds, 4 * 9.5);
  EXPECT_LT(seconds, 4 * 10 + 20);
}

TEST_F(Lab, ServicePingToASilentHost) {
  netlab::silenceDestination();
  const double seconds = ping(true);
  const auto l = lines(box("Progress"));
  ASSERT_EQ(l.size(), 7u) << box("Progress");
  for (int i = 2; i < 6; ++i)
    EXPECT_EQ(l[i], "Sent 48 bits to " + dest_ + "...Received: Time Out") << l[i];
  EXPECT_EQ(l[6], "Ping end. ");
  EXPECT_GT(seconds, 4 * 9.5);
  EXPECT_LT(seconds, 4 * 10 + 20);
}

TEST_F(Lab, StopDuringTheFirstEchoOfARawPing) {
  netlab::silenceDestination();
  // Has to be armed before the run starts, since ping() does not return until the run has ended.
  // The timer fires while the run processes its events.
  clickWhenShown("Progress", "Sent: ", "CancelPing");
  const double seconds = ping(false);
  // Stop does not drop the echo under way: it still gets its time-out line and counts as sent, and
  // the other three are never sent.
  EXPECT_EQ(box("Progress"), header_ +
                                 "\r\nSent: 42 bytes. Waiting for reply....Received: Time Out" +
                                 "\r\nEnd ping: 1 packets sent, 0 received");
  EXPECT_EQ(caption("CancelPing"), "Clear");
  // A full run against a silent host takes about 40 seconds, so staying under 20 shows that the
  // run ended early.
  EXPECT_LT(seconds, 10 + 10);
}

TEST_F(Lab, RawTraceThreeRoutersAway) {
  const double seconds = trace(false);
  // The raw trace numbers its probes from 0. Probe 0 gets no answer, probes 1 to 3 are answered by
  // the routers in order, and probe 4 reaches the destination.
  EXPECT_EQ(box("TraceText"), header_ + "\r\n" + rawHop(0, "Received Time Out") + "\r\n" +
                                  rawHop(1, "Received from: " + routers_[0]) + "\r\n" +
                                  rawHop(2, "Received from: " + routers_[1]) + "\r\n" +
                                  rawHop(3, "Received from: " + routers_[2]) + "\r\n" +
                                  rawHop(4, "Received from: " + destIP_) +
                                  "\r\nTrace route end: 4 hops found.");
  EXPECT_EQ(caption("ClrTrace"), "Clear");
  // The first probe waits its one second; the others are answered at once.
  EXPECT_GT(seconds, 0.8);
  EXPECT_LT(seconds, 5);
}

// A watch of the same host at its shortest interval, in the same program
// and on the same thread, runs all through a raw trace: the trace hears
// only its own reports, and the watch loses none of its answers to it.
TEST_F(Lab, RawTraceBesideAWatchOfTheSameHost) {
  // As the program runs them: the pages through the responsive layer, the
  // watch on the real one.
  openOnLinux(Exit::Real, Layer::Responsive);
  // The watch gets a layer of its own, apart from the window's, while both send to the same
  // address.
  WatchFrm watch(linuxLayer());
  watch.findChild<QDoubleSpinBox*>("WatchInterval")->setValue(0.2);
  watch.watch(QString::fromStdString(destIP_));
  QElapsedTimer t;
  t.start();
  // The watch must have found the whole route before the trace starts. The loop gives up after 10
  // seconds, and the assertion below then ends the test.
  while (t.elapsed() < 10000 && watch.engine().destinationHop() != 4)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(watch.engine().destinationHop(), 4);
  const long long roundsBefore = watch.engine().rounds();
  trace(false);
  EXPECT_EQ(box("TraceText"), header_ + "\r\n" + rawHop(0, "Received Time Out") + "\r\n" +
                                  rawHop(1, "Received from: " + routers_[0]) + "\r\n" +
                                  rawHop(2, "Received from: " + routers_[1]) + "\r\n" +
                                  rawHop(3, "Received from: " + routers_[2]) + "\r\n" +
                                  rawHop(4, "Received from: " + destIP_) +
                                  "\r\nTrace route end: 4 hops found.");
  // The trace lasts at least its one-second wait at hop 0. At an interval of 0.2 seconds that has
  // room for about five rounds, so asking for three leaves some slack.
  EXPECT_GE(watch.engine().rounds(), roundsBefore + 3) << "the watch ran through the trace";
  // Paused before the losses are read, with 2.5 seconds of event handling after it, so that
  // answers still on their way can be taken in.
  watch.WatchPauseClick();
  t.restart();
  while (t.elapsed() < 2500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  watch.catchUp();
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(watch.engine().hop(n).lost(), 0) << n;
}

TEST_F(Lab, ServiceTraceThreeRoutersAway) {
  trace(true);
  const auto l = lines(box("TraceText"));
  ASSERT_EQ(l.size(), 2u + 8u + 1u) << box("TraceText");
  const std::vector<std::string> from = {routers_[0], routers_[1], routers_[2], destIP_};
  for (int hop = 1; hop <= 4; ++hop) {
    EXPECT_EQ(l[2 * hop], serviceHop(hop, from[hop - 1]));
    EXPECT_EQ(l[2 * hop + 1].rfind("Trip time = ", 0), 0u) << l[2 * hop + 1];
  }
  EXPECT_EQ(l.back(), "Trace route end. Found hops:  = 4");
  EXPECT_EQ(caption("ClrTrace"), "Clear");
}

TEST_F(Lab, RawTraceToASilentDestinationGivesUp) {
  netlab::silenceDestination();
  trace(false);
  const auto l = lines(box("TraceText"));
  ASSERT_EQ(l.size(), 2u + 26u + 1u) << box("TraceText");
  EXPECT_EQ(l[2], rawHop(0, "Received Time Out"));
  for (int hop = 1; hop <= 3; ++hop)
    EXPECT_EQ(l[2 + hop], rawHop(hop, "Received from: " + routers_[hop - 1]));
  for (int hop = 4; hop <= 25; ++hop) EXPECT_EQ(l[2 + hop], rawHop(hop, "Received Time Out"));
  EXPECT_EQ(l.back(), "More then 25 hops. Giving up!");
}

TEST_F(Lab, ServiceTraceToASilentDestinationRuns26Probes) {
  netlab::silenceDestination();
  trace(true);
  const auto l = lines(box("TraceText"));
  // The routers' hops have a trip time; the silent ones time out.
  ASSERT_EQ(l.size(), 2u + 2u * 3u + 23u + 1u) << box("TraceText");
  for (int hop = 1; hop <= 3; ++hop) {
    EXPECT_EQ(l[2 * hop], serviceHop(hop, routers_[hop - 1]));
    EXPECT_EQ(l[2 * hop + 1].rfind("Trip time = ", 0), 0u) << l[2 * hop + 1];
  }
  for (int hop = 4; hop <= 26; ++hop) EXPECT_EQ(l[4 + hop], rawHop(hop, "Received Time Out"));
  // The closing number is the last hop probed, not how many answered: 23 of these 26 timed out.
  EXPECT_EQ(l.back(), "Trace route end. Found hops:  = 26");
}

TEST_F(Lab, RawTraceWithSilentRouters) {
  netlab::silenceRouters();
  trace(false);
  // Silent routers still forward, so the destination answers at hop 4 and the trace ends there as
  // usual.
  EXPECT_EQ(box("TraceText"),
            header_ + "\r\n" + rawHop(0, "Received Time Out") + "\r\n" +
                rawHop(1, "Received Time Out") + "\r\n" + rawHop(2, "Received Time Out") + "\r\n" +
                rawHop(3, "Received Time Out") + "\r\n" + rawHop(4, "Received from: " + destIP_) +
                "\r\nTrace route end: 4 hops found.");
}

TEST_F(Lab, ServiceTraceWithSilentRouters) {
  netlab::silenceRouters();
  trace(true);
  const auto l = lines(box("TraceText"));
  ASSERT_EQ(l.size(), 2u + 3u + 2u + 1u) << box("TraceText");
  for (int hop = 1; hop <= 3; ++hop) EXPECT_EQ(l[1 + hop], rawHop(hop, "Received Time Out"));
  EXPECT_EQ(l[5], serviceHop(4, destIP_));
  EXPECT_EQ(l[6].rfind("Trip time = ", 0), 0u) << l[6];
  EXPECT_EQ(l.back(), "Trace route end. Found hops:  = 4");
}

TEST_F(Lab, StopDuringHopFiveOfARawTrace) {
  netlab::silenceDestination();
  // Hop 4 is the first silent hop, so by hop 5 the run is waiting for time-outs and the poll gets
  // its turn.
  clickWhenShown("TraceText", "5 hop sent.", "ClrTrace");
  trace(false);
  const auto l = lines(box("TraceText"));
  ASSERT_EQ(l.size(), 2u + 6u + 1u) << box("TraceText");
  // The hop under way when the click came is still finished as a time-out. It is the last of six,
  // hops 0 to 5, and the closing line counts it.
  EXPECT_EQ(l[7], rawHop(5, "Received Time Out"));
  EXPECT_EQ(l.back(), "Trace route end: 5 hops found.");
  EXPECT_EQ(caption("ClrTrace"), "Clear");
}

// With the layer's sockets open and its lookup threads about.
TEST_F(Lab, ExitDuringARawTraceEndsTheProcessAtOnce) {
  // The threadsafe style runs the test afresh in a new process. A bare fork would copy only the
  // calling thread and leave out the lookup threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The click is seen once the silent destination's probe has waited.
  netlab::silenceDestination();
  // The child must leave through the exit button with code 0. If trace() returned instead, the
  // statement would run to its end and the check would fail.
  EXPECT_EXIT(
      {
        clickWhenShown("TraceText", "4 hop sent.", "TraceExit");
        trace(false);
      },
      ::testing::ExitedWithCode(0), "");
}

// Thirty routers: the destination lies beyond the last probe.
TEST_F(Lab, RawTraceOverALongRouteGivesUp) {
  trace(false);
  const auto l = lines(box("TraceText"));
  ASSERT_EQ(l.size(), 2u + 26u + 1u) << box("TraceText");
  EXPECT_EQ(l[2], rawHop(0, "Received Time Out"));
  // Router k answers from address .k.2 of the lab's network.
  const std::string net = routers_[0].substr(0, routers_[0].find('.', routers_[0].find('.') + 1));
  for (int hop = 1; hop <= 25; ++hop)
    EXPECT_EQ(l[2 + hop], rawHop(hop, "Received from: " + net + "." + std::to_string(hop) + ".2"));
  EXPECT_EQ(l.back(), "More then 25 hops. Giving up!");
}

TEST_F(Lab, ServiceTraceOverALongRouteStopsAt26) {
  trace(true);
  const auto l = lines(box("TraceText"));
  // All 26 probes are answered by routers, so each has its two lines and the total is 55.
  ASSERT_EQ(l.size(), 2u + 2u * 26u + 1u) << box("TraceText");
  EXPECT_EQ(l[2], serviceHop(1, routers_[0]));
  EXPECT_EQ(l.back(), "Trace route end. Found hops:  = 26");
}

// The last router rejects the address: the route ends at its hop, as
// traceroute's !H shows it, instead of probing on to 25.
TEST_F(Lab, TraceToAnUnreachableAddressEndsAtTheRejectingRouter) {
  const struct {
    const char* family;
    std::string host;
    std::string router;
  } cases[] = {{"IPv4", env("NETLAB_UNREACH_IP"), env("NETLAB_R3_IP")},
               {"IPv6", env("NETLAB_UNREACH_IP6"), env("NETLAB_R3_IP6")}};
  for (const auto& c : cases) {
    const double rawSeconds = trace(false, c.host);
    std::cout << c.family << " raw trace to an unreachable address:\n" << box("TraceText") << "\n";
    const auto raw = lines(box("TraceText"));
    // Two header lines, hops 0 to 4, then the reason and the closing line. The last router appears
    // twice, at hop 3 for the expired probe and at hop 4 for the rejected one.
    ASSERT_EQ(raw.size(), 2u + 5u + 2u) << box("TraceText");
    EXPECT_EQ(raw[0], "Contacting host: " + c.host) << c.family;
    EXPECT_EQ(raw[6], rawHop(4, "Received from: " + c.router)) << c.family;
    EXPECT_EQ(raw[7], "Destination unreachable.") << c.family;
    EXPECT_EQ(raw[8], "Trace route end: 4 hops found.") << c.family;
    // Only probe 0 may cost its second of waiting; time-outs at further hops would push the run
    // past this limit.
    EXPECT_LT(rawSeconds, 5) << c.family;

    trace(true, c.host);
    std::cout << c.family << " service trace to an unreachable address:\n"
              << box("TraceText") << "\n";
    const auto service = lines(box("TraceText"));
    ASSERT_EQ(service.size(), 2u + 8u + 2u) << box("TraceText");
    EXPECT_EQ(service[8], serviceHop(4, c.router)) << c.family;
    EXPECT_EQ(service[9].rfind("Trip time = ", 0), 0u) << service[9];
    EXPECT_EQ(service[10], "Destination unreachable.") << c.family;
    EXPECT_EQ(service[11], "Trace route end. Found hops:  = 4") << c.family;
    EXPECT_EQ(caption("ClrTrace"), "Clear");
  }
}

// Over IPv6 the runs follow the IPv4 ones probe for probe, counting the
// 40-byte header; every address is the one that answered.
class LabIpv6 : public Lab {
 protected:
  void SetUp() override {
    Lab::SetUp();
    // Asked again for the same reason as in the base: a skip there does not end this function.
    if (IsSkipped() || HasFatalFailure()) return;
    dest6_ = env("NETLAB_DEST_IP6");
    routers6_ = {env("NETLAB_R1_IP6"), env("NETLAB_R2_IP6"), env("NETLAB_R3_IP6")};
  }
  std::string dest6_;
  std::vector<std::string> routers6_;
};

TEST_F(LabIpv6, RawPing) {
  ping(false, dest6_);
  const std::string text = box("Progress");
  std::cout << "IPv6 raw ping:\n" << text << "\n";
  const auto l = lines(text);
  ASSERT_EQ(l.size(), 7u) << text;
  EXPECT_EQ(l[0], "Contacting host: " + dest6_);
  // The 62 bytes are the 42 of the IPv4 run plus the 20 by which the IPv6 header is longer.
  for (int i = 2; i < 6; ++i)
    EXPECT_EQ(l[i], "Sent: 62 bytes. Waiting for reply....Received: 62 bytes");
  EXPECT_EQ(l[6], "End ping: 4 packets sent, 4 received");
  EXPECT_EQ(caption("CancelPing"), "Clear");
}

TEST_F(LabIpv6, ServicePing) {
  ping(true, dest6_);
  const std::string text = box("Progress");
  std::cout << "IPv6 service ping:\n" << text << "\n";
  const auto l = lines(text);
  ASSERT_EQ(l.size(), 7u) << text;
  // The probe lines use the name that the run itself found, so it is taken from the second header
  // line instead of being assumed.
  const std::string name = l[1].substr(std::string("Host Name: ").size());
  const std::string sent = "Sent 68 bits to " + name + "...Receiving trip time = ";
  for (int i = 2; i < 6; ++i) {
    EXPECT_EQ(l[i].rfind(sent, 0), 0u) << l[i];
    const std::string rtt = l[i].substr(sent.size());
    EXPECT_FALSE(rtt.empty());
    EXPECT_EQ(rtt.find_first_not_of("0123456789"), std::string::npos) << l[i];
  }
  EXPECT_EQ(l[6], "Ping end. ");
}

TEST_F(LabIpv6, RawTraceThreeRoutersAway) {
  const double seconds = trace(false, dest6_);
  const std::string text = box("TraceText");
  std::cout << "IPv6 raw trace:\n" << text << "\n";
  const auto l = lines(text);
  ASSERT_EQ(l.size(), 2u + 5u + 1u) << text;
  EXPECT_EQ(l[2], rawHop(0, "Received Time Out"));
  for (int hop = 1; hop <= 3; ++hop)
    EXPECT_EQ(l[2 + hop], rawHop(hop, "Received from: " + routers6_[hop - 1]));
  EXPECT_EQ(l[6], rawHop(4, "Received from: " + dest6_));
  EXPECT_EQ(l[7], "Trace route end: 4 hops found.");
  EXPECT_GT(seconds, 0.8);
  EXPECT_LT(seconds, 5);
}

TEST_F(LabIpv6, ServiceTraceThreeRoutersAway) {
  trace(true, dest6_);
  const std::string text = box("TraceText");
  std::cout << "IPv6 service trace:\n" << text << "\n";
  const auto l = lines(text);
  ASSERT_EQ(l.size(), 2u + 8u + 1u) << text;
  const std::vector<std::string> from = {routers6_[0], routers6_[1], routers6_[2], dest6_};
  for (int hop = 1; hop <= 4; ++hop) {
    EXPECT_EQ(l[2 * hop], serviceHop(hop, from[hop - 1]));
    EXPECT_EQ(l[2 * hop + 1].rfind("Trip time = ", 0), 0u) << l[2 * hop + 1];
  }
  EXPECT_EQ(l.back(), "Trace route end. Found hops:  = 4");
}

// A neighbour's link-local address means nothing without its link: the runs
// reach it through the zone given, and every line that names the host shows
// the address with that zone.
TEST_F(LabIpv6, PingsTheLinkLocalNeighbourWithItsZone) {
  // Joined in the usual form of address, percent sign and interface name, as in fe80::1%eth0.
  const std::string zoned = env("NETLAB_R1_LINKLOCAL") + "%" + env("NETLAB_CLIENT_IF");
  // Both modes run in the same window, and the trace text names the mode in which a check failed.
  for (const bool service : {false, true}) {
    SCOPED_TRACE(service ? "echo service" : "raw sockets");
    ping(service, zoned);
    const std::string text = box("Progress");
    std::cout << "link-local " << (service ? "service" : "raw") << " ping:\n" << text << "\n";
    const auto l = lines(text);
    ASSERT_EQ(l.size(), 7u) << text;
    EXPECT_EQ(l[0], "Contacting host: " + zoned);
    EXPECT_EQ(l[1], "Host Name: " + zoned);
    if (service) {
      const std::string sent = "Sent 68 bits to " + zoned + "...Receiving trip time = ";
      for (int i = 2; i < 6; ++i) EXPECT_EQ(l[i].rfind(sent, 0), 0u) << l[i];
      EXPECT_EQ(l[6], "Ping end. ");
    } else {
      for (int i = 2; i < 6; ++i)
        EXPECT_EQ(l[i], "Sent: 62 bytes. Waiting for reply....Received: 62 bytes");
      EXPECT_EQ(l[6], "End ping: 4 packets sent, 4 received");
    }
  }
}

TEST_F(LabIpv6, ServiceRunsToASilentHostTimeOut) {
  // An address of its own that does not answer, so the lab's destination need not be silenced.
  const std::string quiet = env("NETLAB_SILENT_DEST_IP6");
  ping(true, quiet);
  const auto p = lines(box("Progress"));
  ASSERT_EQ(p.size(), 7u) << box("Progress");
  // Compares only from the last three dots on, which leaves out the host name and the size before
  // them.
  for (int i = 2; i < 6; ++i) EXPECT_EQ(p[i].substr(p[i].rfind("...")), "...Received: Time Out");
  EXPECT_EQ(p[6], "Ping end. ");
}

}  // namespace

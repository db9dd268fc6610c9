// The session over the fake prober: what each answer means, answers that
// are not the watch's, cancellation, the pace and the protocols.
#include "net/watch/watch_session.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/mock/fake_platform.h"
#include "tests/mock/fake_prober.h"
#include "tests/net/watch/watch_engine_fixture.h"

namespace {

using namespace std::chrono_literals;
using platform::ProbeKind;
using platform::ProbeOutcome;

// Drives a real session over a fake prober and a clock that moves only when told to, so time-outs
// and pacing are exact and take no real waiting. Members are declared in the order they depend on
// each other: the prober takes the clock, and the session takes both.
class Session : public ::testing::Test {
 protected:
  fake::FakePlatform fp;
  watchtest::ManualClock clock;
  fake::FakeProbeApi probes{clock};
  net::WatchSession session{platform::Platform{fp, fp, fp, &probes}, clock, 1};
  const net::WatchAddress target = *net::parseWatchAddress("10.0.4.2");

  // Runs the session for `d` on the clock, in steps of 1 ms.
  void run(std::chrono::milliseconds d) {
    // Answers are read before polling, so one that is due now is counted before the session looks
    // at its time-outs. The read after the loop takes what fell due in the last step: run(1500ms)
    // polls at 0 to 1499 ms and reads once more at 1500.
    for (auto t = 0ms; t < d; t += 1ms) {
      session.readReady();
      session.poll();
      clock.advance(1ms);
    }
    session.readReady();
  }
  const net::HopStats& hop(int n) const { return session.engine().hop(n); }
};

TEST_F(Session, EachKindOfAnswerMeansWhatItSays) {
  const struct {
    const char* name;
    ProbeOutcome outcome;
    bool fromTarget;
    uint8_t type, code;
    int rows;  // after two rounds
    bool unreachable;
  } cases[] = {
      {"echo reply, SYN-ACK or reset", ProbeOutcome::Reached, true, 0, 0, 3, false},
      {"destination reached but from elsewhere", ProbeOutcome::Reached, false, 0, 0, 3, false},
      {"host unreachable", ProbeOutcome::Unreachable, false, 3, 1, 3, true},
      {"fragmentation needed", ProbeOutcome::FragmentationNeeded, false, 3, 4, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Hops 1 and 2 are ordinary routers in each case. From hop limit 3 on, the answer under test
    // comes back, either from the target or from router 3.
    probes.route = [&](const platform::ProbeRequest& r) -> std::optional<platform::ProbeAnswer> {
      platform::ProbeAnswer a;
      a.rttUs = 1234;
      if (r.hopLimit < 3) {
        a.outcome = ProbeOutcome::TimeExceeded;
        a.source = fake::LineRoute::router(r.destination.family, r.hopLimit);
        return a;
      }
      a.outcome = c.outcome;
      a.source = c.fromTarget ? r.destination : fake::LineRoute::router(r.destination.family, 3);
      a.icmpType = c.type;
      a.icmpCode = c.code;
      return a;
    };
    // The same session is started again for each case, so this also relies on a start clearing the
    // figures of the watch before.
    session.start(target);
    run(1500ms);
    // A Reached outcome from another address must not be credited: hop 3 gets no answer and no
    // destination is set. The checks below assume a route with an end, so they are skipped.
    if (!c.fromTarget && c.outcome == ProbeOutcome::Reached) {
      // Not the destination's: nothing ends the route, the hop is lost.
      EXPECT_EQ(session.engine().destinationHop(), 0);
      EXPECT_EQ(hop(3).received(), 0);
      continue;
    }
    EXPECT_EQ(session.engine().rowCount(), c.rows);
    EXPECT_EQ(static_cast<bool>(session.engine().unreachable()), c.unreachable);
    // Microseconds kept: 1.234 ms, not 1 or 1.2.
    EXPECT_DOUBLE_EQ(hop(1).lastMs(), 1.234);
    EXPECT_DOUBLE_EQ(hop(3).lastMs(), 1.234);
  }
}

// The same numbers mean different things in each family: code 1 is an unreachable host under ICMP
// type 3, but a prohibition under ICMPv6 type 1. Too big is a code of type 3 in IPv4 and a type of
// its own, 2, in IPv6. Anything else falls to Other.
TEST_F(Session, UnreachableCodesOfBothFamilies) {
  using W = net::UnreachableWhy;
  const struct {
    int32_t family;
    uint8_t type, code;
    W why;
  } cases[] = {{platform::AF_INET_, 3, 0, W::Network},     {platform::AF_INET_, 3, 1, W::Host},
               {platform::AF_INET_, 3, 13, W::Prohibited}, {platform::AF_INET_, 3, 4, W::TooBig},
               {platform::AF_INET_, 11, 0, W::Other},      {platform::AF_INET6_, 1, 0, W::Network},
               {platform::AF_INET6_, 1, 1, W::Prohibited}, {platform::AF_INET6_, 1, 3, W::Host},
               {platform::AF_INET6_, 2, 0, W::TooBig},     {platform::AF_INET6_, 1, 9, W::Other}};
  // The casts to int make the failure message print type and code as numbers, since uint8_t would
  // be written as characters.
  for (const auto& c : cases)
    EXPECT_EQ(net::unreachableWhy(c.family, c.type, c.code), c.why)
        << c.family << " " << int(c.type) << "/" << int(c.code);
}

TEST_F(Session, ASilentHopCostsTheOthersNothing) {
  fake::LineRoute route;
  route.silent = {2};
  probes.route = route;
  session.start(target);
  run(10s);
  EXPECT_EQ(session.engine().rowCount(), 4);
  // Received equals sent, so nothing is still waiting at the end of the run. The silent hop
  // neither delays the others' probes nor takes their answers.
  for (int h : {1, 3, 4}) {
    EXPECT_EQ(hop(h).lost(), 0) << h;
    EXPECT_EQ(hop(h).received(), hop(h).sent()) << h;
  }
  // A loose bound, because the silent hop's latest probes may still be inside their time-out and
  // count as neither lost nor received.
  EXPECT_GT(hop(2).lost(), 5);
  // Each silent probe was given up at its time-out, and cancelled then.
  EXPECT_EQ(probes.cancelled.size(), static_cast<size_t>(hop(2).lost()));
}

TEST_F(Session, LateAndForeignAnswersCountForNothing) {
  session.start(target);
  run(1500ms);
  const int64_t received = hop(1).received();
  // An answer to a probe given up long ago, and one to no probe at all.
  platform::ProbeAnswer a;
  a.outcome = ProbeOutcome::TimeExceeded;
  a.source = fake::LineRoute::router(platform::AF_INET_, 1);
  // The first probe ever sent was for hop 1 and was settled well before now. Its token must no
  // longer match anything, even though the answer looks right for that hop.
  a.token = probes.sent.front().token;
  probes.pushToAll(a);
  a.token = 999999;
  probes.pushToAll(a);
  session.readReady();
  EXPECT_EQ(hop(1).received(), received);
  // Both answers are counted here, so they are dropped knowingly and not just overlooked.
  EXPECT_EQ(session.engine().lateAnswers(), 2u);
}

TEST_F(Session, StoppingCancelsEveryProbeAtOnce) {
  fake::LineRoute route;
  route.silent = {1, 2, 3, 4};
  probes.route = route;
  session.start(target);
  run(1500ms);
  // Without probes under way, the checks after stop() would hold trivially.
  ASSERT_GT(probes.underway(), 0u);
  session.stop();
  EXPECT_EQ(probes.open(), 0);
  EXPECT_EQ(probes.underway(), 0u);
  const size_t sent = probes.sent.size();
  run(5s);
  // Five more seconds of polling send nothing, so stop() also ends the rounds and not only the
  // probes already out.
  EXPECT_EQ(probes.sent.size(), sent);
}

// Each watch wants 30 hops five times a second, 150 probes, so the two ask for 300 where 100 may
// leave. Probes must be delayed for that and never counted as lost.
TEST_F(Session, KeepsToThePaceAndLosesNothingToIt) {
  // Two watches of 30 hops at the shortest interval share 100 a second.
  fake::LineRoute route;
  route.destination = 30;
  probes.route = route;
  // Built on the same fake prober as the fixture's session, which is what makes the two compete
  // for one allowance.
  net::WatchSession other{platform::Platform{fp, fp, fp, &probes}, clock, 2};
  for (net::WatchSession* s : {&session, &other}) {
    s->engine().setInterval(0.2);
    s->start(target);
  }
  // Both sessions are served before the clock moves, so they see the same instants. run() would
  // drive only the fixture's session.
  for (int ms = 0; ms < 20000; ++ms) {
    for (net::WatchSession* s : {&session, &other}) {
      s->readReady();
      s->poll();
    }
    clock.advance(1ms);
  }
  // Shows that the limit was really met, otherwise the absence of loss would prove nothing.
  EXPECT_GT(probes.held, 0);
  // Allows 30 probes on top of 100 a second for 20 seconds, 2030 in all.
  EXPECT_LE(probes.sent.size(), 30u + 100u * 20u);
  for (net::WatchSession* s : {&session, &other})
    for (int h = 1; h <= 30; ++h) EXPECT_EQ(s->engine().hop(h).lost(), 0) << h;
}

// The UDP port rises by one per hop, so hop 4 uses 33434 + 3 = 33437. At 65535 it stays there and
// does not wrap to 0. TCP keeps its port on each hop, and ICMP has none.
TEST_F(Session, ProbesCarryTheProtocolAndItsPorts) {
  const struct {
    net::WatchProtocol protocol;
    uint16_t hop1, hop4;
  } cases[] = {{{ProbeKind::IcmpEcho, 0}, 0, 0},
               {{ProbeKind::Udp, 33434}, 33434, 33437},
               {{ProbeKind::Udp, 65535}, 65535, 65535},
               {{ProbeKind::TcpSyn, 443}, 443, 443}};
  for (const auto& c : cases) {
    SCOPED_TRACE(net::protocolInUse(c.protocol));
    // The fake keeps its list across restarts, and the indexes below must refer to this case's
    // probes.
    probes.sent.clear();
    session.setProtocol(c.protocol);
    session.start(target);
    run(1500ms);
    // The path MTU search's probes, which forbid fragmenting, aside.
    std::vector<platform::ProbeRequest> sent;
    // Probes of one round leave in hop order, so after this filter index 0 is hop 1 and index 3 is
    // hop 4. The hop limit check below confirms it.
    for (const auto& r : probes.sent)
      if (!r.dontFragment) sent.push_back(r);
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[0].kind, c.protocol.kind);
    EXPECT_EQ(sent[0].port, c.hop1);
    EXPECT_EQ(sent[3].port, c.hop4);
    EXPECT_EQ(sent[3].hopLimit, 4);
    EXPECT_EQ(session.engine().destinationHop(), 4);
  }
}

TEST_F(Session, SaysWhyNoProbeLeaves) {
  // The error is set per probe kind, so UDP can still open while ICMP stays refused. A permission
  // error has its own state; other errors give OpenFailed and keep their number.
  probes.openErrors[ProbeKind::IcmpEcho] = EACCES;
  session.start(target);
  EXPECT_EQ(session.proberState(), net::ProberState::Refused);
  session.setProtocol(net::withDefaultPort(ProbeKind::Udp));
  session.start(target);
  EXPECT_EQ(session.proberState(), net::ProberState::Open);
  probes.openErrors[ProbeKind::Udp] = EAFNOSUPPORT;
  // Starting again must open a new prober, because only then does the error set after the first
  // UDP start show.
  session.start(target);
  EXPECT_EQ(session.proberState(), net::ProberState::OpenFailed);
  EXPECT_EQ(session.proberError(), EAFNOSUPPORT);
  run(3s);
  // Probes that could not leave count neither as sent nor as lost, so a closed prober does not
  // look like a lossy path.
  EXPECT_EQ(hop(1).sent(), 0);
  EXPECT_EQ(hop(1).lost(), 0);

  // A platform may offer no probe interface at all. Starting and polling must then still work and
  // simply send nothing.
  net::WatchSession without{platform::Platform{fp, fp, fp, nullptr}, clock, 3};
  without.start(target);
  EXPECT_EQ(without.proberState(), net::ProberState::NoProbes);
  without.poll();
  EXPECT_EQ(without.engine().hop(1).sent(), 0);
}

}  // namespace

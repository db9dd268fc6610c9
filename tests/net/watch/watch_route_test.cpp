// Rounds that follow the route as it changes, on the engine alone.
#include <gtest/gtest.h>

#include <functional>

#include "tests/net/watch/watch_engine_fixture.h"

namespace {

using namespace watchtest;
using net::AnswerKind;

class RouteTest : public EngineTest {
 protected:
  // How each hop answers now: an answer kind and its address, or nothing.
  std::function<std::optional<net::ProbeAnswer>(int hop)> path;

  void line(int destination) {
    path = [this, destination](int hop) -> std::optional<net::ProbeAnswer> {
      if (hop >= destination) return net::ProbeAnswer{0, AnswerKind::Reply, target, 1.0};
      return net::ProbeAnswer{0, AnswerKind::TimeExceeded, router(hop), 1.0};
    };
  }
  // One round, each probe answered as `path` says the moment it leaves;
  // returns the hops probed.
  std::vector<int> answeredRound() {
    std::vector<int> hops;
    toNextRound();
    const size_t before = sender.sent.size();
    engine.poll();
    for (int guard = 0; guard < 100; ++guard) {
      for (size_t i = before + hops.size(); i < sender.sent.size(); ++i) {
        const net::ProbeRequest r = sender.sent[i];
        hops.push_back(r.hop);
        if (auto a = path(r.hop)) {
          a->id = r.id;
          engine.deliver(*a);
        }
      }
      const net::WatchTime wake = engine.nextWake();
      if (wake >= engine.nextRoundAt()) break;
      clock.advance(wake - clock.now());
      engine.poll();
    }
    return hops;
  }
  void rounds(int n) {
    for (int i = 0; i < n; ++i) answeredRound();
  }
  std::string rowHost(int hop) const {
    const auto a = engine.hop(hop).addresses();
    return a.empty() ? std::string() : a[0].address.text();
  }
};

TEST_F(RouteTest, ARouteThatGrowsIsProbedToItsNewLength) {
  engine.start(target);
  line(5);
  rounds(2);
  ASSERT_EQ(engine.destinationHop(), 5);
  // A shortcut comes...
  line(4);
  rounds(2);
  ASSERT_EQ(engine.destinationHop(), 4);
  // ...and goes: hop 4 is a router again, and the destination is found
  // past it within two rounds.
  line(5);
  rounds(2);
  EXPECT_EQ(engine.destinationHop(), 5);
  EXPECT_EQ(engine.rowCount(), 5);
  EXPECT_EQ(rowHost(5), target.text());
  EXPECT_EQ(answeredRound().size(), 5u);
}

TEST_F(RouteTest, ARouteThatShortensEndsAtTheNearerDestination) {
  engine.start(target);
  line(6);
  rounds(2);
  line(3);
  rounds(1);
  EXPECT_EQ(engine.destinationHop(), 3);
  EXPECT_EQ(answeredRound().size(), 3u);
}

TEST_F(RouteTest, AnUnreachableDestinationEndsTheRouteAtTheReportingHop) {
  engine.start(target);
  line(5);
  rounds(2);
  // Router 3 rejects what it would forward.
  path = [](int hop) -> std::optional<net::ProbeAnswer> {
    if (hop >= 3)
      return net::ProbeAnswer{0, AnswerKind::Unreachable, router(3), 1.0,
                              net::UnreachableWhy::Host};
    return net::ProbeAnswer{0, AnswerKind::TimeExceeded, router(hop), 1.0};
  };
  rounds(3);
  EXPECT_EQ(engine.destinationHop(), 3);
  EXPECT_EQ(engine.rowCount(), 3);
  ASSERT_TRUE(engine.unreachable());
  EXPECT_EQ(engine.unreachable()->hop, 3);
  EXPECT_EQ(engine.unreachable()->from, router(3));
  EXPECT_EQ(engine.unreachable()->why, net::UnreachableWhy::Host);
  EXPECT_EQ(answeredRound(), (std::vector<int>{1, 2, 3}));
  // The near hops' times are theirs alone.
  EXPECT_DOUBLE_EQ(engine.hop(1).worstMs(), 1.0);

  // Reachable again: router 3 forwards, and the destination is found.
  line(5);
  rounds(2);
  EXPECT_FALSE(engine.unreachable());
  EXPECT_EQ(engine.destinationHop(), 5);
}

TEST_F(RouteTest, AnUnreachableDestinationFromTheStartIsFoundInTheFirstRound) {
  engine.start(target);
  path = [](int hop) -> std::optional<net::ProbeAnswer> {
    if (hop >= 2)
      return net::ProbeAnswer{0, AnswerKind::Unreachable, router(2), 1.0,
                              net::UnreachableWhy::Network};
    return net::ProbeAnswer{0, AnswerKind::TimeExceeded, router(hop), 1.0};
  };
  answeredRound();
  EXPECT_EQ(engine.rowCount(), 2);
  EXPECT_EQ(answeredRound(), (std::vector<int>{1, 2}));
}

TEST_F(RouteTest, ASilentTailIsOneRow) {
  engine.start(target);
  path = [](int hop) -> std::optional<net::ProbeAnswer> {
    if (hop > 3) return std::nullopt;
    return net::ProbeAnswer{0, AnswerKind::TimeExceeded, router(hop), 1.0};
  };
  rounds(3);
  EXPECT_EQ(engine.destinationHop(), 0);
  EXPECT_EQ(engine.rowCount(), 4);
  // Probes go on to the farthest answer and a few more, for a destination
  // that may answer there.
  EXPECT_EQ(answeredRound().size(), static_cast<size_t>(3 + net::WatchEngine::kDiscoveryAhead));

  // Nothing answers at all: one row.
  engine.start(target);
  path = [](int) { return std::nullopt; };
  rounds(2);
  EXPECT_EQ(engine.rowCount(), 1);
}

TEST_F(RouteTest, AProbeHeldBackByThePaceWaitsAndIsNeverLost) {
  engine.start(target);
  line(3);
  int refusals = 2;
  sender.outcome = [&](const net::ProbeRequest& r) {
    if (r.hop == 2 && refusals > 0) {
      --refusals;
      return net::SendResult::TryLater;
    }
    return net::SendResult::Sent;
  };
  const auto hops = answeredRound();
  EXPECT_EQ(hops, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(engine.hop(2).sent(), 1);
  EXPECT_EQ(engine.hop(2).received(), 1);
  EXPECT_EQ(engine.hop(2).lost(), 0);
}

TEST_F(RouteTest, AProbeThatCannotLeaveCountsNeitherWay) {
  engine.start(target);
  line(3);
  rounds(1);
  sender.outcome = [](const net::ProbeRequest& r) {
    return r.hop == 2 ? net::SendResult::Failed : net::SendResult::Sent;
  };
  rounds(3);
  EXPECT_EQ(engine.hop(2).sent(), 1);
  EXPECT_EQ(engine.hop(2).lost(), 0);
  EXPECT_EQ(engine.sendFailures(), 3u);

  // One that the prober reports as never sent after all.
  sender.outcome = nullptr;
  toNextRound();
  engine.poll();
  const uint64_t id = sender.sent.back().id;
  engine.deliver({id, AnswerKind::NotSent, {}, 0});
  EXPECT_EQ(engine.hop(1).sent(), 4);  // five rounds, one of them withdrawn
  clock.advance(3s);                   // past its time-out
  engine.poll();
  EXPECT_EQ(engine.hop(1).lost(), 0);
}

TEST_F(RouteTest, ProbesOfTheTailCancelledWhenTheDestinationIsNearer) {
  engine.start(target);
  line(2);
  answeredRound();
  // Hops 3..10 of the first round never left (the destination answered at
  // 2 first); the answers themselves went before anything was cancelled.
  EXPECT_EQ(sender.sent.size(), 2u);
  EXPECT_TRUE(sender.cancelled.empty());
}

}  // namespace

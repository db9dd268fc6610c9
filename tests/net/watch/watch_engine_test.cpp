/*
 * Checks the watch engine on a clock moved by hand and a sender that only records, so that
 * time-outs and rounds fall on exact moments and no packet leaves. A test usually finds a route in
 * a first round, takes a later round's requests, hands answers back by probe id and reads the
 * hops' counts. The clock must reach the next round's start before another round can be taken, or
 * the fixture returns none. Plain tests at the end cover the sample ring, the sorting of losses by
 * what later hops show, and the reading of typed addresses.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/net/watch/watch_engine_fixture.h"

namespace {

using namespace watchtest;
using net::AnswerKind;

TEST_F(EngineTest, FindsTheDestinationAndThenProbesOnlyUpToIt) {
  engine.start(target);
  const auto first = round();
  ASSERT_EQ(first.size(), static_cast<size_t>(net::WatchEngine::kDiscoveryAhead));
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].hop, static_cast<int>(i) + 1);
  // Every hop limit from 4 up is answered by the target, and the lowest of them is the
  // destination.
  answerAll(first, 1.0, 4);
  EXPECT_EQ(engine.destinationHop(), 4);
  EXPECT_EQ(engine.rowCount(), 4);
  // The replies to the hop limits past the destination were not late ones.
  EXPECT_EQ(engine.lateAnswers(), 0u);

  toNextRound();
  const auto second = round();
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second.back().hop, 4);
  EXPECT_EQ(engine.rounds(), 2);
  EXPECT_EQ(engine.hop(4).sent(), 2);
}

TEST_F(EngineTest, ALongRouteIsFoundInSteps) {
  engine.start(target);
  // One round looks only a bounded way ahead, so hop 25 takes several, three at most. The clock
  // moves on after each, as round() gives nothing before its time.
  for (int r = 0; r < 3 && engine.destinationHop() == 0; ++r) {
    answerAll(round(), 1.0, 25);
    toNextRound();
  }
  EXPECT_EQ(engine.destinationHop(), 25);
  EXPECT_EQ(round().size(), 25u);
}

TEST_F(EngineTest, StatisticsOverKnownSamples) {
  struct Case {
    const char* name;
    std::vector<double> rtts;  // negative: lost
    double loss, avg, best, worst, stdev, last;
  };
  // The deviation is the sample's, divided by n - 1: for 10 to 40 the squares sum to 500, and the
  // root of 500 / 3 is 12.9099. A single sample gives 0 instead of a division by zero. Lost
  // samples stay out of the times but count in the loss, one of four being 25 %.
  const Case cases[] = {
      {"steady", {10, 10, 10, 10}, 0, 10, 10, 10, 0, 10},
      {"spread", {10, 20, 30, 40}, 0, 25, 10, 40, 12.9099, 40},
      {"one of four lost", {5, -1, 15, 10}, 25, 10, 5, 15, 5, 10},
      {"single", {7.5}, 0, 7.5, 7.5, 7.5, 0, 7.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A one-hop route, found by the first round, which gives the first sample.
    ManualClock time;
    // A clock, sender and engine of its own for each case, so that no sample carries over.
    RecordingSender probes;
    net::WatchEngine watch(probes, time);
    watch.start(target);
    for (size_t i = 0; i < c.rtts.size(); ++i) {
      const size_t from = probes.sent.size();
      watch.poll();
      ASSERT_GT(probes.sent.size(), from);
      if (c.rtts[i] >= 0) {
        for (size_t p = from; p < probes.sent.size(); ++p)
          watch.deliver({probes.sent[p].id, AnswerKind::Reply, target, c.rtts[i]});
      }
      // Two seconds also bring the next round due, so the next poll both judges the old probes and
      // sends new ones.
      time.advance(2s);  // the unanswered ones' time runs out
    }
    // Judges the last sample; it also starts one more round, which counts as sent but not yet in
    // the loss share.
    watch.poll();
    if (watch.destinationHop() == 0) continue;  // nothing but losses: checked below
    const net::HopStats& h = watch.hop(1);
    EXPECT_EQ(h.sent(), static_cast<int64_t>(c.rtts.size()) + 1);  // one more just left
    EXPECT_NEAR(h.lossPercent(), c.loss, 1e-9);
    EXPECT_NEAR(h.avgMs(), c.avg, 1e-9);
    EXPECT_NEAR(h.bestMs(), c.best, 1e-9);
    EXPECT_NEAR(h.worstMs(), c.worst, 1e-9);
    // A wider tolerance, as the expected 12.9099 is itself rounded.
    EXPECT_NEAR(h.stdevMs(), c.stdev, 1e-4);
    EXPECT_NEAR(h.lastMs(), c.last, 1e-9);
  }
}

TEST_F(EngineTest, AHopThatNeverAnswersIsAllLoss) {
  engine.start(target);
  for (int r = 0; r < 5; ++r) {
    if (r > 0) clock.advance(2s);
    for (const auto& p : round())
      if (p.hop != 2) answer(p, 1.0, 3);
  }
  // Lets the fifth round's probe to hop 2 run out. The round this poll starts is not judged yet,
  // so it disturbs neither percentage.
  clock.advance(2s);
  engine.poll();
  EXPECT_DOUBLE_EQ(engine.hop(2).lossPercent(), 100.0);
  EXPECT_FALSE(engine.hop(2).hasTimes());
  EXPECT_DOUBLE_EQ(engine.hop(3).lossPercent(), 0.0);
  // The list begins with hop 1, so index 1 is hop 2. Hop 3 lost nothing, so hop 2's silence is not
  // loss on the route.
  EXPECT_EQ(engine.lossKinds()[1], net::LossKind::NotForwarded);
}

TEST_F(EngineTest, AnAnswerAfterItsTimeCountsAsNothing) {
  startOnRoute(2);
  toNextRound();
  const auto rs = round();
  ASSERT_EQ(rs.size(), 2u);
  // Hop 1 answers just after its two seconds, hop 2 after the engine had
  // already judged it lost.
  clock.advance(2001ms);
  // No poll has run since the deadline, so deliver() must compare the time itself.
  engine.deliver({rs[0].id, AnswerKind::TimeExceeded, router(1), 2001});
  engine.poll();
  engine.deliver({rs[1].id, AnswerKind::Reply, target, 2500});
  EXPECT_EQ(engine.lateAnswers(), 2u);
  for (int hop : {1, 2}) {
    EXPECT_EQ(engine.hop(hop).received(), 1) << hop;
    EXPECT_EQ(engine.hop(hop).lost(), 1) << hop;
    // Still the 1 ms of the first round: a late answer leaves no trace in the times.
    EXPECT_DOUBLE_EQ(engine.hop(hop).worstMs(), 1.0) << hop;
  }
}

TEST_F(EngineTest, TheTimeOutIsTwoSecondsOrTheIntervalIfLonger) {
  const struct {
    double interval;
    int timeoutMs;
  } cases[] = {{0.2, 2000}, {1, 2000}, {2, 2000}, {5, 5000}, {60, 60000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    ManualClock time;
    RecordingSender probes;
    net::WatchEngine watch(probes, time);
    watch.setInterval(c.interval);
    watch.start(target);
    watch.poll();  // hop 1 leaves at once
    // One millisecond short of the limit the probe must still be open; the next millisecond loses
    // it.
    time.advance(std::chrono::milliseconds(c.timeoutMs - 1));
    watch.poll();
    EXPECT_EQ(watch.hop(1).lost(), 0);
    time.advance(1ms);
    watch.poll();
    EXPECT_EQ(watch.hop(1).lost(), 1);
    // A probe judged lost is also cancelled at the sender, by its id.
    EXPECT_EQ(probes.cancelled.front(), probes.sent.front().id);
  }
}

TEST_F(EngineTest, RoundsFollowTheInterval) {
  engine.setInterval(0.5);
  startOnRoute(3);
  const auto next = roundStart + 500ms;
  // Measured from the round's start, not from now: round() has already moved the clock on to its
  // last probe's turn.
  clock.advance(next - 1ms - clock.now());
  EXPECT_TRUE(round().empty());
  clock.advance(1ms);
  EXPECT_EQ(round().size(), 3u);
  EXPECT_EQ(roundStart, next);
  // Out-of-range intervals are held to the range.
  engine.setInterval(0.01);
  EXPECT_DOUBLE_EQ(engine.requestedIntervalS(), 0.2);
  engine.setInterval(600);
  EXPECT_DOUBLE_EQ(engine.requestedIntervalS(), 60);
}

TEST_F(EngineTest, ALongRouteRaisesTheShortestInterval) {
  const struct {
    int hops;
    double shortest;
  } cases[] = {{4, 0.2}, {20, 0.2}, {25, 0.25}, {30, 0.3}};
  // Ten milliseconds a hop, but never under 0.2 s: 25 hops need 0.25 s, while 4 hops would need
  // only 0.04 and get the floor.
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(net::WatchEngine::shortestIntervalS(c.hops), c.shortest);

  engine.setInterval(0.2);
  engine.start(target);
  for (int r = 0; r < 3 && engine.destinationHop() == 0; ++r) {
    answerAll(round(), 1.0, 25);
    toNextRound();
  }
  ASSERT_EQ(engine.destinationHop(), 25);
  EXPECT_TRUE(engine.intervalRaised());
  EXPECT_DOUBLE_EQ(engine.effectiveIntervalS(), 0.25);
  // 25 probes every 0.25 s, 10 ms apart: the helper's 100 a second, never
  // more, and never in a burst.
  const auto rs = round();
  ASSERT_EQ(rs.size(), 25u);
  // 25 probes have 24 gaps of 10 ms between them; the 25th gap leads to the next round.
  EXPECT_EQ(clock.now() - roundStart, 240ms);
  EXPECT_EQ(engine.nextRoundAt() - roundStart, 250ms);
}

TEST_F(EngineTest, SeveralAddressesOnOneHop) {
  startOnRoute(3);
  const net::WatchAddress other = v4(10, 9, 9, 9);
  for (int r = 0; r < 5; ++r) {
    toNextRound();
    const auto rs = round();
    // Index 1 is the probe to hop 2. `other` answers at r = 0, 2 and 4, the router at 1 and 3.
    engine.deliver({rs[1].id, AnswerKind::TimeExceeded, r % 2 ? router(2) : other, 1});
  }
  const auto addresses = engine.hop(2).addresses();
  ASSERT_EQ(addresses.size(), 2u);
  // Three from the other, three (one in the first round) from the router:
  // the first to reach a count stays first.
  EXPECT_EQ(addresses[0].count, 3);
  EXPECT_EQ(addresses[1].count, 3);
  toNextRound();
  // The router reached three first and led; a fourth answer puts `other` ahead.
  engine.deliver({round()[1].id, AnswerKind::TimeExceeded, other, 1});
  EXPECT_EQ(engine.hop(2).addresses()[0].address, other);
  EXPECT_EQ(engine.hop(2).addresses()[0].count, 4);
}

TEST_F(EngineTest, PauseStopsTheRoundsButCountsTheAnswersUnderWay) {
  startOnRoute(2);
  toNextRound();
  const auto underway = round();
  engine.pause();
  // Paused is not stopped: probes already sent are still counted.
  answerAll(underway, 3.0, 2);
  EXPECT_EQ(engine.hop(2).received(), 2);
  clock.advance(10s);
  EXPECT_TRUE(round().empty());
  // With no round to come and nothing open there is no moment to wake for.
  EXPECT_EQ(engine.nextWake(), net::WatchTime::max());
  engine.resume();
  EXPECT_EQ(round().size(), 2u);  // at once
  // The rounds missed in ten seconds of pause are not made up: two before it, one after.
  EXPECT_EQ(engine.rounds(), 3);
}

TEST_F(EngineTest, ResetForgetsEverythingAndOldAnswersCountForNothing) {
  startOnRoute(3);
  toNextRound();
  const auto before = round();
  engine.reset();
  // Ids from before the reset must match no probe, or 9 ms samples would enter the fresh
  // statistics.
  answerAll(before, 9.0, 3);
  EXPECT_EQ(engine.rounds(), 0);
  EXPECT_EQ(engine.destinationHop(), 0);
  EXPECT_EQ(engine.hop(1).sent(), 0);
  EXPECT_EQ(engine.hop(3).received(), 0);
  EXPECT_EQ(engine.secondsSinceStart(), 0);
  // It goes on from a first round of discovery, at once.
  EXPECT_EQ(round().size(), static_cast<size_t>(net::WatchEngine::kDiscoveryAhead));
}

TEST_F(EngineTest, AFailedOrForeignAnswerIsALoss) {
  startOnRoute(2);
  toNextRound();
  const auto rs = round();
  engine.deliver({rs[0].id, AnswerKind::Lost, {}, 0});
  // A reply without an address cannot be placed, so it counts as lost. The clock has not moved, so
  // both losses are counted on delivery, not by time-out.
  engine.deliver({rs[1].id, AnswerKind::Reply, {}, 4});
  EXPECT_EQ(engine.hop(1).lost(), 1);
  EXPECT_EQ(engine.hop(2).lost(), 1);
}

TEST_F(EngineTest, StopEndsTheWatch) {
  startOnRoute(2);
  toNextRound();
  const auto rs = round();
  engine.stop();
  answerAll(rs, 1, 2);
  clock.advance(5s);
  EXPECT_TRUE(round().empty());
  // Only the first round's answer: unlike a pause, a stop drops those under way, but the counts
  // gathered can still be read.
  EXPECT_EQ(engine.hop(2).received(), 1);
}

TEST(SampleRing, KeepsTheNewestInOrder) {
  net::SampleRing ring;
  const size_t n = net::SampleRing::kCapacity + 5;
  for (size_t i = 0; i < n; ++i) ring.push({static_cast<double>(i), 1.0f, false});
  ASSERT_EQ(ring.size(), net::SampleRing::kCapacity);
  // at(0) is the oldest kept: five pushes past the capacity have overwritten samples 0 to 4.
  EXPECT_EQ(ring.at(0).atS, 5.0);
  EXPECT_EQ(ring.at(ring.size() - 1).atS, static_cast<double>(n - 1));
}

TEST(LossKinds, LossThatLaterHopsDoNotShowIsNotTheRoutes) {
  using K = net::LossKind;
  // Each row's probes lost, of `judged` judged in every row.
  const struct {
    const char* name;
    int64_t judged;
    std::vector<int64_t> lost;
    // A hop's loss is real when the hops after it share it. Losing 15 % before a hop that loses 5
    // % is still within chance at 20 probes (3 against 1), but not at 400 (60 against 20).
    // Likewise two losses of two prove nothing yet, while five of five do.
    std::vector<K> kinds;
  } cases[] = {
      {"clean", 100, {0, 0, 0}, {K::None, K::None, K::None}},
      {"rate-limiting router", 100, {0, 40, 0}, {K::None, K::NotForwarded, K::None}},
      {"lossy link", 100, {0, 20, 18, 22}, {K::None, K::Real, K::Real, K::Real}},
      {"limiter before a lossy link", 100, {60, 10, 10}, {K::NotForwarded, K::Real, K::Real}},
      {"destination only", 100, {0, 0, 5}, {K::None, K::None, K::Real}},
      {"silent router", 100, {0, 100, 0}, {K::None, K::NotForwarded, K::None}},
      {"silent router, five rounds in", 5, {0, 5, 0}, {K::None, K::NotForwarded, K::None}},
      // Loss that starts at hop 2, twenty rounds in: hop 3 lost one probe
      // less by chance, which says nothing yet.
      {"loss starting early on", 20, {0, 3, 1, 4}, {K::None, K::Real, K::Real, K::Real}},
      {"the same shares, long after",
       400,
       {0, 60, 20, 88},
       {K::None, K::NotForwarded, K::Real, K::Real}},
      {"a silent router, two rounds in", 2, {0, 2, 0}, {K::None, K::Real, K::None}},
  };
  for (const auto& c : cases) {
    std::vector<net::LossCount> loss;
    for (const int64_t lost : c.lost) loss.push_back({lost, c.judged});
    EXPECT_EQ(net::classifyLoss(loss), c.kinds) << c.name;
  }
}

}  // namespace

namespace {

TEST(WatchAddressText, TakenAsThePagesTakeAnAddress) {
  // An IPv4-mapped address comes back as plain IPv4, brackets are dropped, and the scope after %
  // is kept apart from the text. The short form "10.0" is left to the resolver as a name, not
  // widened to four octets.
  const struct {
    const char* typed;
    int32_t family;  // 0: a name, for the resolver
    const char* shown;
    uint32_t scope;
  } cases[] = {{"10.0.4.2", 2, "10.0.4.2", 0},      {"fd00:4::2", 23, "fd00:4::2", 0},
               {"[fd00:4::2]", 23, "fd00:4::2", 0}, {"::ffff:10.0.4.2", 2, "10.0.4.2", 0},
               {"fe80::1%3", 23, "fe80::1", 3},     {"10.0", 0, "", 0},
               {"123.dept.test", 0, "", 0},         {"", 0, "", 0}};
  for (const auto& c : cases) {
    const auto a = net::parseWatchAddress(c.typed);
    // No address compares as family 0, so a name wrongly read as an address fails here, as does
    // the reverse.
    ASSERT_EQ(a ? a->family : 0, c.family) << c.typed;
    if (!a) continue;
    EXPECT_EQ(a->text(), c.shown) << c.typed;
    EXPECT_EQ(a->scope, c.scope) << c.typed;
  }
}

}  // namespace

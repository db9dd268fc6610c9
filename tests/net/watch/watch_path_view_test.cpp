// The engine's answers as rows per responder, rounds heard, events and the
// verdict, over the recording sender.
#include "net/watch/watch_path_view.h"

#include <gtest/gtest.h>

#include "tests/net/watch/watch_engine_fixture.h"

namespace {

using net::AnswerKind;

// Adds a three-hop route to the engine fixture, in which the test picks who answers at hop 2.
class PathView : public watchtest::EngineTest {
 protected:
  // One round on a route of three hops where hop 2 answers from `second`
  // and hop `lossy`'s probes are lost.
  void route(const net::WatchAddress& second, int lossy = 0) {
    toNextRound();
    for (const net::ProbeRequest& r : round()) {
      // Hops count from 1, so the default of 0 loses nothing.
      if (r.hop == lossy) continue;
      // Probes sent past the destination are answered by the target too.
      if (r.hop >= 3)
        engine.deliver({r.id, AnswerKind::Reply, target, 1.0});
      else
        engine.deliver({r.id, AnswerKind::TimeExceeded, r.hop == 2 ? second : router(1), 1.0});
    }
  }
  const net::WatchAddress a = watchtest::v4(10, 0, 2, 1), b = watchtest::v4(10, 0, 2, 9);
};

TEST_F(PathView, AHopWithTwoRespondersHasTwoRows) {
  engine.start(target);
  // Rounds 0 and 3 go through b and the other four through a. Though b is heard first, a has the
  // first row.
  for (int i = 0; i < 6; ++i) route(i % 3 ? a : b);
  const auto rows = engine.responders().rowsOf(2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->address, a);
  EXPECT_EQ(rows[0]->stats.received(), 4);
  EXPECT_EQ(rows[1]->address, b);
  EXPECT_EQ(engine.responders().rows().size(), 4u);
}

TEST_F(PathView, EachRoundIsHeardOnce) {
  engine.start(target);
  route(a);
  route(b);
  // What is taken is the first round, through a; the second, just answered, is not yet to be had.
  const auto heard = engine.takeRoundHeard();
  ASSERT_TRUE(heard.has_value());
  EXPECT_EQ(heard->answers.at(2), std::vector<net::WatchAddress>{a});
  EXPECT_EQ(heard->destinationHop, 3);
  EXPECT_FALSE(engine.takeRoundHeard().has_value());
}

TEST_F(PathView, ARouteChangeIsAnEvent) {
  engine.start(target);
  net::WatchEventLog log;
  const auto now = std::chrono::system_clock::now();
  for (int i = 0; i < 15; ++i) {
    route(a);
    log.update(engine, now);
  }
  EXPECT_TRUE(log.events().empty());
  // Fifteen rounds through a raised no event, so the one logged now comes from the switch to b.
  route(b);
  route(b);
  log.update(engine, now);
  ASSERT_EQ(log.events().size(), 1u);
  EXPECT_EQ(log.events()[0].address, b);
  EXPECT_EQ(log.events()[0].replaced, a);
}

TEST_F(PathView, TheVerdictNamesTheHopWhereLossStarts) {
  engine.start(target);
  EXPECT_EQ(net::verdictOf(engine).text, "The route is still being found");
  // Odd rounds lose hop 3, five of the ten, while hops 1 and 2 answer throughout.
  for (int i = 0; i < 10; ++i) route(a, i % 2 ? 3 : 0);
  const net::LossVerdict v = net::verdictOf(engine);
  EXPECT_EQ(v.lossStartsAt, 3);
  // rfind with position 0 tests for a prefix, so the rest of the sentence is free to change.
  EXPECT_EQ(v.text.rfind("Loss only at the destination, hop 3", 0), 0u) << v.text;
}

}  // namespace

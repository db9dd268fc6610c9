// The rules that turn rounds into events, and the events' lines.
#include "net/watch/watch_events.h"

#include <gtest/gtest.h>

#include "tests/net/watch/watch_engine_fixture.h"

namespace {

using net::WatchEventKind;
using watchtest::v4;

// kA and kB are the rivals at hop 1 in most tests; kC is the destination.
const net::WatchAddress kA = v4(10, 77, 2, 2), kB = v4(10, 77, 9, 2), kC = v4(10, 77, 3, 2);

// A round where hop 1 answers from `atOne` (nothing when empty) and hop 2,
// the destination, from kC.
net::RoundHeard heard(const net::WatchAddress& atOne, int destination = 2) {
  net::RoundHeard h;
  // Marks how far the round probed. A hop up to here without an entry in `answers` was asked and
  // stayed silent; one beyond it was not asked.
  h.lastHop = destination;
  if (!atOne.empty()) h.answers[1] = {atOne};
  h.answers[destination] = {kC};
  h.destinationHop = destination;
  return h;
}

// Collects the events of n rounds. The rules keep their state from call to call, but i begins at 0
// each time, so a test can build a history in one call and look at the events of the next alone.
std::vector<net::WatchEvent> runRounds(net::WatchEventRules& rules, int n,
                                       const std::function<net::RoundHeard(int)>& round) {
  std::vector<net::WatchEvent> all;
  for (int i = 0; i < n; ++i) {
    auto events = rules.round(round(i), "20:41:07");
    all.insert(all.end(), events.begin(), events.end());
  }
  return all;
}

TEST(WatchEvents, TheStartOnlyLearnsTheRoute) {
  net::WatchEventRules rules;
  // Two addresses taking turns from the first round would be news later; while learning, both are
  // taken as part of the route.
  const auto events = runRounds(rules, net::WatchEventRules::kLearningRounds,
                                [](int i) { return heard(i % 2 ? kA : kB); });
  EXPECT_TRUE(events.empty());
}

TEST(WatchEvents, ANewAddressOnOnePathAnswersInPlaceOfTheOld) {
  net::WatchEventRules rules;
  runRounds(rules, 20, [](int) { return heard(kA); });
  // One round is enough here, since hop 1 has had a single address for 20 rounds and kB answers
  // where kA does not.
  const auto events = runRounds(rules, 1, [](int) { return heard(kB); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, WatchEventKind::NewResponder);
  EXPECT_EQ(events[0].hop, 1);
  EXPECT_EQ(events[0].address, kB);
  EXPECT_EQ(events[0].replaced, kA);
}

// A router that answers two rounds of three misses runs of rounds by
// chance; those are no silence, while a long run still is.
TEST(WatchEvents, AnAddressThatMissesRoundsOfItsOwnNeedsALongerRun) {
  net::WatchEventRules rules;
  // The last of the 60 rounds is i = 59, which kA answers, so the quiet run begins with the next
  // call.
  runRounds(rules, 60, [](int i) { return heard(i % 3 == 0 ? net::WatchAddress{} : kA); });
  // Eight quiet rounds would be silence for an address that answers every round. One that misses a
  // third of them does so by chance about once in 3^8 = 6561 times, so the rule still waits.
  EXPECT_TRUE(runRounds(rules, 8, [](int) { return heard({}); }).empty());
  const auto quiet = runRounds(rules, 20, [](int) { return heard({}); });
  ASSERT_EQ(quiet.size(), 1u);
  EXPECT_EQ(quiet[0].kind, WatchEventKind::Silent);
}

TEST(WatchEvents, AnAddressOnItsOwnIsGoneAfterFiveQuietRounds) {
  net::WatchEventRules rules;
  runRounds(rules, 20, [](int) { return heard(kA); });
  // One round more than the five needed, to show that the silence is told once and not again each
  // round.
  const auto quiet = runRounds(rules, 6, [](int) { return heard({}); });
  ASSERT_EQ(quiet.size(), 1u);
  EXPECT_EQ(quiet[0].kind, WatchEventKind::Silent);
  EXPECT_EQ(quiet[0].address, kA);
  EXPECT_EQ(quiet[0].rounds, 5);
  // Once gone, its coming back is news again.
  const auto back = runRounds(rules, 1, [](int) { return heard(kA); });
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].kind, WatchEventKind::NewResponder);
}

TEST(WatchEvents, RespondersTakingTurnsAreNoEvent) {
  net::WatchEventRules rules;
  // Two equal-cost paths, each flow hashed to one of them: runs of one
  // address as long as chance makes them in a long watch.
  const auto events = runRounds(rules, 400, [](int i) {
    if (i < net::WatchEventRules::kLearningRounds) return heard(i % 2 ? kA : kB);
    // Blocks of eight rounds, two for kA and then one for kB. kA is thus away for 8 rounds at a
    // time and kB for 16, both longer than the five that silence a lone address, yet the hop
    // itself never goes quiet.
    const int block = i / 8;
    return heard(block % 3 == 2 ? kB : kA);
  });
  EXPECT_TRUE(events.empty());
}

TEST(WatchEvents, HopsNotProbedAreNotQuiet) {
  net::WatchEventRules rules;
  runRounds(rules, 20, [](int) {
    auto h = heard(kA, 3);
    // heard() has put kC at hop 3; this fills the hop between.
    h.answers[2] = {kB};
    return h;
  });
  // The destination moves to hop 1: hops 2 and 3 are no longer probed.
  const auto events = runRounds(rules, 30, [](int) {
    net::RoundHeard h;
    // Thirty rounds without kB and kC would be silence if hops 2 and 3 counted as probed. lastHop
    // says they were not, so the move is the only event, told once.
    h.lastHop = 1;
    h.answers[1] = {kA};
    h.destinationHop = 1;
    return h;
  });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, WatchEventKind::DestinationMoved);
  EXPECT_EQ(events[0].was, 3);
  EXPECT_EQ(events[0].now, 1);
}

TEST(WatchEvents, AChangedPathMtuIsAnEvent) {
  net::WatchEventRules rules;
  // The first size is only learned, as there is nothing to compare it with, and the same size
  // again is no change.
  EXPECT_TRUE(rules.pathMtu(1500, "20:00:00").empty());
  EXPECT_TRUE(rules.pathMtu(1500, "20:00:01").empty());
  const auto events = rules.pathMtu(1400, "20:00:02");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].was, 1500);
  EXPECT_EQ(events[0].now, 1400);
}

TEST(WatchEvents, Lines) {
  // Only kB has a name, so the lines show both forms; an empty name leaves out the brackets as
  // well.
  const auto nameOf = [](const net::WatchAddress& a) {
    return a == kB ? std::string("r4.example") : std::string();
  };
  net::WatchEvent replaced{"20:41:07", WatchEventKind::NewResponder, 2, kB, kA};
  // With no address replaced, the line ends at "answers".
  net::WatchEvent added{"20:41:08", WatchEventKind::NewResponder, 2, kA};
  net::WatchEvent quiet{"20:41:09", WatchEventKind::Silent, 3, kB};
  quiet.rounds = 5;
  net::WatchEvent nearer{"20:41:10", WatchEventKind::DestinationMoved, 6};
  nearer.was = 7, nearer.now = 6;
  // A copy, so it keeps the time and the event's hop of 6. The line still says hop 8, because it
  // is written from `now` and `was`, whose order also chooses between nearer and farther.
  net::WatchEvent farther = nearer;
  farther.was = 6, farther.now = 8;
  net::WatchEvent mtu{"20:41:11", WatchEventKind::MtuChanged};
  mtu.was = 1500, mtu.now = 1400;
  EXPECT_EQ(net::eventLine(replaced, nameOf),
            "20:41:07  Hop 2: 10.77.9.2 (r4.example) answers in place of 10.77.2.2");
  EXPECT_EQ(net::eventLine(added, nameOf), "20:41:08  Hop 2: 10.77.2.2 answers");
  EXPECT_EQ(net::eventLine(quiet, nameOf),
            "20:41:09  Hop 3: 10.77.9.2 (r4.example) has not answered for 5 rounds");
  EXPECT_EQ(net::eventLine(nearer, nameOf),
            "20:41:10  The destination is now nearer: hop 6, was hop 7");
  EXPECT_EQ(net::eventLine(farther, nameOf),
            "20:41:10  The destination is now farther: hop 8, was hop 6");
  EXPECT_EQ(net::eventLine(mtu, nameOf), "20:41:11  Path MTU 1400 bytes, was 1500");
}

}  // namespace

// Where loss starts, in words, on tables of per-hop figures.
#include "net/watch/watch_verdict.h"

#include <gtest/gtest.h>

namespace {

using net::VerdictHop;

struct Case {
  const char* name;
  // Each entry is the hop number, the answers received and the probes lost. {5, 74, 20} is 20 lost
  // of 94, the 21.3% in the first text.
  std::vector<VerdictHop> hops;
  bool destinationAnswered;
  bool routeFound;
  const char* text;
  // The hop where loss that reaches the destination begins, or 0 when there is none to report,
  // including when only routers in between drop answers.
  int lossStartsAt;
};

// Loss at a hop matters only if it continues to the destination, as a router may limit its own
// answers while forwarding everything.
TEST(WatchVerdict, ReadsEachKindOfLoss) {
  // Neither count nor share decides alone: 2 lost of 20 is chance, while 10 of 100, the same 10%,
  // is loss; 5 of 1000 is more probes than 3 of 20, yet only the latter is loss. An unfinished
  // route is reported before a destination that has not answered.
  const Case cases[] = {
      {"loss from one hop on",
       {{1, 100, 0}, {2, 100, 0}, {3, 80, 20}, {4, 79, 21}, {5, 74, 20}},
       true,
       true,
       "Loss starts at hop 3 and reaches the destination (21.3%)",
       3},
      {"loss at one hop only",
       {{1, 100, 0}, {2, 60, 40}, {3, 100, 0}, {4, 100, 0}},
       true,
       true,
       "No loss at the destination. Hop 2 drops answers only (its own limit), not traffic",
       0},
      {"two hops with their own limits",
       {{1, 70, 30}, {2, 100, 0}, {3, 50, 50}, {4, 100, 0}},
       true,
       true,
       "No loss at the destination. Hops 1 and 3 drop answers only (their own limits), not traffic",
       0},
      {"loss at the destination only",
       {{1, 100, 0}, {2, 100, 0}, {3, 90, 10}},
       true,
       true,
       "Loss only at the destination, hop 3 (10.0%)",
       3},
      {"a silent router neither starts nor breaks the run",
       {{1, 100, 0}, {2, 85, 15}, {3, 0, 100}, {4, 84, 16}},
       true,
       true,
       "Loss starts at hop 2 and reaches the destination (16.0%)",
       2},
      {"a hop with its own limit inside a lossy stretch",
       {{1, 100, 0}, {2, 90, 10}, {3, 40, 60}, {4, 90, 10}},
       true,
       true,
       "Loss starts at hop 2 and reaches the destination (10.0%)",
       2},
      {"no loss", {{1, 100, 0}, {2, 100, 0}}, true, true, "No loss on the path", 0},
      {"nothing answers",
       {{1, 0, 20}, {2, 0, 20}},
       false,
       true,
       "The destination has not answered",
       0},
      {"routers answer, the destination not",
       {{1, 20, 0}, {2, 20, 0}, {3, 0, 20}},
       false,
       true,
       "The destination has not answered",
       0},
      {"a route still being found", {{1, 2, 0}}, false, false, "The route is still being found", 0},
      {"one lost of twenty is chance",
       {{1, 20, 0}, {2, 19, 1}},
       true,
       true,
       "No loss on the path",
       0},
      {"two lost of twenty still are",
       {{1, 20, 0}, {2, 18, 2}},
       true,
       true,
       "No loss on the path",
       0},
      {"three lost of twenty are not",
       {{1, 20, 0}, {2, 17, 3}},
       true,
       true,
       "Loss only at the destination, hop 2 (15.0%)",
       2},
      {"a tiny share of many is chance",
       {{1, 1000, 0}, {2, 995, 5}},
       true,
       true,
       "No loss on the path",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text is compared whole, so a change in wording, plural or rounding has to be made in the
    // table too.
    const net::LossVerdict v = net::judgeLoss(c.hops, c.destinationAnswered, c.routeFound);
    EXPECT_EQ(v.text, c.text);
    EXPECT_EQ(v.lossStartsAt, c.lossStartsAt);
  }
}

}  // namespace

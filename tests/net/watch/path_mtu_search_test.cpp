// The path MTU search on scripted answers.
#include "net/watch/path_mtu_search.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using net::MtuAnswer;

// One exchange: what next() must offer, then the answer fed back for it.
struct Step {
  int hop, size;  // the probe expected
  MtuAnswer answer;
  // The size a TooBig answer claims; 0 means the router named none, and the other answers leave it
  // so.
  int mtu = 0;
};

struct Case {
  const char* name;
  // Also the size of the first probe, at hop 1.
  int firstLink;
  bool ipv6;
  std::vector<Step> steps;
  const char* text;
};

TEST(PathMtuSearch, FollowsTheScriptedAnswers) {
  // TooBig repeats the same hop at a smaller size, and PassedHop moves on at the same size. A
  // claim that cannot help, 0 or one not below the probe, makes the search step down by itself,
  // here from 1500 to 1492. On IPv6 a claim of 600 is raised to 1280, and TooBig at 1280 ends the
  // search, as nothing smaller may be tried.
  const Case cases[] = {
      {"nothing smaller on the way",
       1500,
       false,
       {{1, 1500, MtuAnswer::PassedHop},
        {2, 1500, MtuAnswer::PassedHop},
        {3, 1500, MtuAnswer::Reached}},
       "Path MTU 1500 bytes"},
      {"lowered at hop 2",
       1500,
       false,
       {{1, 1500, MtuAnswer::PassedHop},
        {2, 1500, MtuAnswer::TooBig, 1400},
        {2, 1400, MtuAnswer::PassedHop},
        {3, 1400, MtuAnswer::Reached}},
       "Path MTU 1400 bytes (lowered at hop 2)"},
      {"lowered twice",
       9000,
       false,
       {{1, 9000, MtuAnswer::TooBig, 1500},
        {1, 1500, MtuAnswer::PassedHop},
        {2, 1500, MtuAnswer::TooBig, 1492},
        {2, 1492, MtuAnswer::Reached}},
       "Path MTU 1492 bytes (lowered at hop 2)"},
      {"a router that does not say how big",
       1500,
       false,
       {{1, 1500, MtuAnswer::TooBig, 0}, {1, 1492, MtuAnswer::Reached}},
       "Path MTU 1492 bytes (lowered at hop 1)"},
      {"a claim no smaller than the probe",
       1500,
       false,
       {{1, 1500, MtuAnswer::TooBig, 1500}, {1, 1492, MtuAnswer::Reached}},
       "Path MTU 1492 bytes (lowered at hop 1)"},
      {"a claim below the family's least",
       1500,
       true,
       {{1, 1500, MtuAnswer::TooBig, 600}, {1, 1280, MtuAnswer::Reached}},
       "Path MTU 1280 bytes (lowered at hop 1)"},
      {"at the least already",
       1280,
       true,
       {{1, 1280, MtuAnswer::TooBig, 1000}},
       "Path MTU 1280 bytes"},
      {"a silent router is passed after three tries",
       1500,
       false,
       {{1, 1500, MtuAnswer::Lost},
        {1, 1500, MtuAnswer::Lost},
        {1, 1500, MtuAnswer::Lost},
        {2, 1500, MtuAnswer::Reached}},
       "Path MTU 1500 bytes"},
      {"refused on the way",
       1500,
       false,
       {{1, 1500, MtuAnswer::PassedHop}, {2, 1500, MtuAnswer::Unreachable}},
       "Path MTU 1500 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    net::PathMtuSearch search(c.firstLink, c.ipv6);
    for (const Step& s : c.steps) {
      const auto probe = search.next();
      // ASSERT leaves the whole test, since the probe is dereferenced next; the cases after it do
      // not run then.
      ASSERT_TRUE(probe.has_value());
      EXPECT_EQ(probe->hop, s.hop);
      EXPECT_EQ(probe->size, s.size);
      // No interim size may show as a result while the search is still open.
      EXPECT_EQ(search.text(), "Path MTU being found");
      search.answer(s.answer, s.mtu);
    }
    EXPECT_TRUE(search.done());
    EXPECT_FALSE(search.next().has_value());
    EXPECT_EQ(search.text(), c.text);
  }
}

TEST(PathMtuSearch, EndsPastTheLastHop) {
  net::PathMtuSearch search(1500, false, 3);
  // The third constructor argument bounds the hops: passes at 1, 2 and 3 end the search though
  // nothing was reached. answer() applies to the current probe, so next() need not be called
  // first.
  for (int i = 0; i < 3; ++i) search.answer(MtuAnswer::PassedHop);
  EXPECT_TRUE(search.done());
}

TEST(PathMtuSearch, BeginsAgainAfterARouteChange) {
  net::PathMtuSearch search(1500, false);
  search.answer(MtuAnswer::TooBig, 1400);
  search.answer(MtuAnswer::Reached);
  ASSERT_EQ(search.mtu(), 1400);
  search.restart(1500);
  EXPECT_FALSE(search.done());
  // next() only reads the current probe, so two calls in a row give the same hop and size.
  EXPECT_EQ(search.next()->hop, 1);
  EXPECT_EQ(search.next()->size, 1500);
  // Left uncleared, the old lowering at hop 1 would be told of the new route.
  EXPECT_EQ(search.loweredAt(), 0);
}

}  // namespace

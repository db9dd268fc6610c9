// A row per address that answers at a hop, and where losses count.
#include "net/watch/responder_rows.h"

#include <gtest/gtest.h>

#include "tests/net/watch/watch_engine_fixture.h"

namespace {

using watchtest::v4;

// A row reduced to plain values, so that whole tables compare with one ==.
struct Seen {
  int hop;
  std::string address;
  int64_t received, lost;
  bool operator==(const Seen&) const = default;
};

// Keeps the order of rows(), which the tests check too; a row still without an address shows as
// "".
std::vector<Seen> seen(const net::ResponderRows& rows) {
  std::vector<Seen> out;
  for (const net::ResponderRow* r : rows.rows())
    out.push_back({r->hop, r->address.empty() ? "" : r->address.text(), r->stats.received(),
                   r->stats.lost()});
  return out;
}

// Hops come in ascending order whatever the order of arrival, and within a hop the address with
// more answers leads: b, with two, stands before a, with one, though a came first.
TEST(ResponderRows, EachAddressHasItsRowAndAHopsRowsStayTogether) {
  net::ResponderRows rows;
  const auto a = v4(10, 0, 2, 1), b = v4(10, 0, 2, 9), c = v4(10, 0, 3, 1);
  rows.addAnswer(2, a, 0, 5);
  rows.addAnswer(3, c, 0, 7);
  rows.addAnswer(2, b, 1, 6);
  rows.addAnswer(2, b, 2, 6);
  rows.addAnswer(1, v4(10, 0, 1, 1), 2, 1);
  EXPECT_EQ(seen(rows), (std::vector<Seen>{{1, "10.0.1.1", 1, 0},
                                           {2, "10.0.2.9", 2, 0},
                                           {2, "10.0.2.1", 1, 0},
                                           {3, "10.0.3.1", 1, 0}}));
}

TEST(ResponderRows, LossCountsAgainstTheHopsFirstRow) {
  net::ResponderRows rows;
  const auto a = v4(10, 0, 2, 1), b = v4(10, 0, 2, 9);
  rows.addLoss(2, 0);  // before anyone answered: the hop's row waits for an address
  // The waiting row becomes a's and keeps its loss, which is why a ends with one received and one
  // lost.
  rows.addAnswer(2, a, 1, 5);
  rows.addAnswer(2, b, 2, 5);
  rows.addAnswer(2, b, 3, 5);
  rows.addLoss(2, 4);  // b answers most now
  EXPECT_EQ(seen(rows), (std::vector<Seen>{{2, "10.0.2.9", 2, 1}, {2, "10.0.2.1", 1, 1}}));
  // Sent is what the row itself was charged with: two answers and one loss.
  EXPECT_EQ(rows.rowsOf(2).front()->stats.sent(), 3);
}

TEST(ResponderRows, AHopThatNeverAnsweredHasOneEmptyRow) {
  net::ResponderRows rows;
  rows.addLoss(4, 0);
  rows.addLoss(4, 1);
  EXPECT_EQ(seen(rows), (std::vector<Seen>{{4, "", 0, 2}}));
}

TEST(ResponderRows, EachRowHasItsOwnTimesAndJitter) {
  net::ResponderRows rows;
  const auto a = v4(10, 0, 2, 1), b = v4(10, 0, 2, 9);
  // a's steps of 2 up and 2 down give a jitter of 2. If the rows shared one series, the jump from
  // 10 to 40 would enter it.
  for (double rtt : {10.0, 12.0, 10.0}) rows.addAnswer(2, a, 0, rtt);
  for (double rtt : {40.0, 40.0}) rows.addAnswer(2, b, 0, rtt);
  const auto ofHop = rows.rowsOf(2);
  ASSERT_EQ(ofHop.size(), 2u);
  // a is first because it has three answers to b's two.
  EXPECT_DOUBLE_EQ(ofHop[0]->stats.avgMs(), 32.0 / 3);
  EXPECT_DOUBLE_EQ(ofHop[0]->jitter.jitterMs(), 2.0);
  EXPECT_DOUBLE_EQ(ofHop[1]->stats.avgMs(), 40.0);
  EXPECT_DOUBLE_EQ(ofHop[1]->jitter.jitterMs(), 0.0);
}

TEST(ResponderRows, AddressesPastTheBoundCountInTheFirstRow) {
  net::ResponderRows rows;
  for (int i = 0; i < 20; ++i) rows.addAnswer(1, v4(10, 1, 0, static_cast<uint8_t>(i)), 0, 1);
  EXPECT_EQ(rows.rowsOf(1).size(), net::ResponderRows::kMostPerHop);
  // Each address answers once, so the first row has its own answer and the four past a bound of
  // 16: 1 + 4 = 5.
  EXPECT_EQ(rows.rowsOf(1).front()->stats.received(), 5);
}

TEST(ResponderRows, AShorterRouteDropsTheRowsPastIt) {
  net::ResponderRows rows;
  for (int hop = 1; hop <= 5; ++hop)
    rows.addAnswer(hop, v4(10, 0, 0, static_cast<uint8_t>(hop)), 0, 1);
  // The hop given is itself kept; only 4 and 5 go.
  rows.dropBeyond(3);
  ASSERT_EQ(rows.rows().size(), 3u);
  EXPECT_EQ(rows.rows().back()->hop, 3);
}

}  // namespace

// AS numbers through the fake layer's TXT lookups: each address and each AS
// asked once, and nothing shown for what did not come, or came too late.
#include "net/watch/asn_lookups.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/mock/fake_platform.h"

namespace {

const char kOrigin[] = "7.2.0.192.origin.asn.cymru.com";
const char kName[] = "AS64500.asn.cymru.com";

class Asn : public ::testing::Test {
 protected:
  fake::FakePlatform fp;
  net::AsnLookups asn{fp, 0x77};
  const net::WatchAddress address = *net::parseWatchAddress("192.0.2.7");

  // Counts the questions for exactly this name, answered or not.
  size_t asked(const std::string& name) const {
    return static_cast<size_t>(std::count(fp.txtNames.begin(), fp.txtNames.end(), name));
  }
};

TEST_F(Asn, OriginAndNameMakeTheCell) {
  fp.txtByName[kOrigin] = {"64500 | 192.0.2.0/24 | ZZ | arin | 2001-01-01"};
  fp.txtByName[kName] = {"64500 | ZZ | arin | 2001-01-01 | EXAMPLE-NET, ZZ"};
  asn.want(address, 0);
  EXPECT_EQ(asn.cellOf(address), "");
  EXPECT_TRUE(asn.poll(0.1));  // the origin, and then the name it asks for
  // The name is cut at its comma, so "EXAMPLE-NET, ZZ" shows as EXAMPLE-NET.
  EXPECT_EQ(asn.cellOf(address), "AS64500 EXAMPLE-NET");
  EXPECT_FALSE(asn.pending());
}

// Both addresses belong to AS 64500, so two origin answers lead to a single question for the name.
// Wanting an address again in later rounds adds no question.
TEST_F(Asn, EachAddressAndEachAsIsAskedOnce) {
  const auto other = *net::parseWatchAddress("192.0.2.8");
  fp.txtByName[kOrigin] = {"64500 | 192.0.2.0/24 | ZZ | arin | 2001-01-01"};
  fp.txtByName["8.2.0.192.origin.asn.cymru.com"] = {"64500 | 192.0.2.0/24 | ZZ | arin |"};
  fp.txtByName[kName] = {"64500 | ZZ | arin | 2001-01-01 | EXAMPLE-NET, ZZ"};
  for (int i = 0; i < 3; ++i) {
    asn.want(address, i);
    asn.want(other, i);
    asn.poll(i);
  }
  asn.poll(4);
  EXPECT_EQ(asked(kOrigin), 1u);
  EXPECT_EQ(asked("8.2.0.192.origin.asn.cymru.com"), 1u);
  EXPECT_EQ(asked(kName), 1u);
  EXPECT_EQ(asn.cellOf(other), "AS64500 EXAMPLE-NET");
}

TEST_F(Asn, PrivateAddressesAreAskedToo) {
  asn.want(*net::parseWatchAddress("10.77.2.2"), 0);
  // The question goes out from want itself, before any poll.
  EXPECT_EQ(asked("2.2.77.10.origin.asn.cymru.com"), 1u);
}

TEST_F(Asn, WhatDidNotComeShowsNothing) {
  const struct {
    const char* name;
    std::optional<std::vector<std::string>> origin, asName;
    const char* cell;
  } cases[] = {
      {"no origin record", std::nullopt, std::nullopt, ""},
      {"a malformed origin", std::vector<std::string>{"64500 192.0.2.0/24 ZZ"}, std::nullopt, ""},
      {"an origin, no name", std::vector<std::string>{"64500 | 192.0.2.0/24 | ZZ | arin |"},
       std::nullopt, "AS64500"},
      {"an origin, a malformed name",
       std::vector<std::string>{"64500 | 192.0.2.0/24 | ZZ | arin |"},
       std::vector<std::string>{"EXAMPLE-NET"}, "AS64500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new layer and new lookups for each case, since an address asked once is not asked again.
    // The two polls leave room for the origin and then the name.
    fake::FakePlatform layer;
    if (c.origin) layer.txtByName[kOrigin] = *c.origin;
    if (c.asName) layer.txtByName[kName] = *c.asName;
    net::AsnLookups lookups(layer, 0x77);
    lookups.want(address, 0);
    lookups.poll(0.1);
    lookups.poll(0.2);
    EXPECT_EQ(lookups.cellOf(address), c.cell);
    EXPECT_FALSE(lookups.pending());
  }
}

TEST_F(Asn, ASlowAnswerIsGivenUpOn) {
  fp.answerTxt = false;
  asn.want(address, 0);
  // The handle is noted while the question is still open, to compare with the cancelled one later.
  const auto held = fp.pendingTxt();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_FALSE(asn.poll(net::AsnLookups::kAnswerWithinS - 1));
  EXPECT_TRUE(asn.pending());
  // The limit is inclusive: one second earlier the lookup is still pending, and at exactly
  // kAnswerWithinS it is cancelled.
  asn.poll(net::AsnLookups::kAnswerWithinS);
  EXPECT_FALSE(asn.pending());
  EXPECT_EQ(fp.cancelled, std::vector<platform::HANDLE>{held[0]});
  // Nor is it asked again.
  asn.want(address, 20);
  EXPECT_EQ(asked(kOrigin), 1u);
  EXPECT_EQ(asn.cellOf(address), "");
}

TEST(AsnArea, RecordsAsTheLayerWritesThem) {
  // An empty record ends the list, so "junk" after the double zero is ignored.
  const char area[] = "one\0two\0\0junk";
  EXPECT_EQ(net::txtRecords(area, sizeof area), (std::vector<std::string>{"one", "two"}));
  // Without a closing zero inside the given size there is no record, and reading must stop at that
  // size.
  const char unterminated[3] = {'a', 'b', 'c'};
  EXPECT_TRUE(net::txtRecords(unterminated, sizeof unterminated).empty());
}

}  // namespace

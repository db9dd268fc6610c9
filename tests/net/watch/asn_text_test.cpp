// The IP-to-ASN service's query names and the reading of its answers.
#include "net/watch/asn_text.h"

#include <gtest/gtest.h>

namespace {

TEST(AsnText, QueryNames) {
  // The octets are reversed, as in reverse DNS, so that the widest part of the address stands next
  // to the zone.
  EXPECT_EQ(net::originQueryName(*net::parseWatchAddress("192.0.2.7")),
            "7.2.0.192.origin.asn.cymru.com");
  // IPv6 is reversed by nibble, 32 labels in all, so the zeros that "::" and each group's short
  // form leave out must be written: db8 becomes 8.b.d.0.
  EXPECT_EQ(
      net::originQueryName(*net::parseWatchAddress("2001:db8::1")),
      "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.origin6.asn.cymru.com");
  // An address of no family gives no name at all, rather than a query for zeros.
  EXPECT_EQ(net::originQueryName(net::WatchAddress{}), "");
  EXPECT_EQ(net::asNameQueryName(64500), "AS64500.asn.cymru.com");
}

// The prefix length decides between records, not their order: the /24 listed second beats the /16
// listed first. The number must fill its field and fit 32 bits; 4294967296 is 2^32, one too many.
// A record that fails is skipped, so junk does not spoil a good one beside it.
TEST(AsnText, Origins) {
  const struct {
    const char* name;
    std::vector<std::string> records;
    std::optional<uint32_t> asn;
  } cases[] = {
      {"one record", {"64500 | 192.0.2.0/24 | ZZ | arin | 2001-01-01"}, 64500},
      {"the longest prefix wins",
       {"64501 | 192.0.0.0/16 | ZZ | arin | 2001-01-01",
        "64500 | 192.0.2.0/24 | ZZ | arin | 2001-01-01"},
       64500},
      {"several origins: the first listed", {"64502 64503 | 192.0.2.0/24 | ZZ | arin |"}, 64502},
      {"no record", {}, std::nullopt},
      {"not a number", {"AS64500 | 192.0.2.0/24 | ZZ | arin | 2001-01-01"}, std::nullopt},
      {"number with trailing junk", {"64500x | 192.0.2.0/24 | ZZ | arin |"}, std::nullopt},
      {"too large", {"4294967296 | 192.0.2.0/24 | ZZ | arin |"}, std::nullopt},
      {"AS 0", {"0 | 192.0.2.0/24 | ZZ | arin |"}, std::nullopt},
      {"no prefix", {"64500 | 192.0.2.0 | ZZ | arin |"}, std::nullopt},
      {"too few fields", {"64500 | 192.0.2.0/24"}, std::nullopt},
      {"free text", {"v=spf1 -all"}, std::nullopt},
      {"a bad record beside a good one",
       {"junk", "64500 | 192.0.2.0/24 | ZZ | arin | 2001-01-01"},
       64500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(net::parseOrigin(c.records), c.asn);
  }
}

// The country is cut at the last comma, so "Example, Inc., ZZ" keeps the comma in its name. A name
// with a control character is refused whole, not stripped.
TEST(AsnText, Names) {
  const struct {
    const char* name;
    std::vector<std::string> records;
    std::optional<std::string> asName;
  } cases[] = {
      {"with its country", {"64500 | ZZ | arin | 2001-01-01 | EXAMPLE-NET, ZZ"}, "EXAMPLE-NET"},
      {"without one", {"64500 | ZZ | arin | 2001-01-01 | EXAMPLE-NET"}, "EXAMPLE-NET"},
      {"a comma inside the name", {"64500 | ZZ | arin | | Example, Inc., ZZ"}, "Example, Inc."},
      {"another AS's record", {"64501 | ZZ | arin | 2001-01-01 | OTHER-NET, ZZ"}, std::nullopt},
      {"an empty name", {"64500 | ZZ | arin | 2001-01-01 | "}, std::nullopt},
      {"a control character", {"64500 | ZZ | arin | 2001-01-01 | EVIL\x1b[2J, ZZ"}, std::nullopt},
      {"too few fields", {"64500 | ZZ | arin"}, std::nullopt},
      {"no record", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The number asked for must match the record's own first field.
    EXPECT_EQ(net::parseAsName(c.records, 64500), c.asName);
  }
}

TEST(AsnText, Cells) {
  EXPECT_EQ(net::asnCell(64500, "EXAMPLE-NET"), "AS64500 EXAMPLE-NET");
  // No trailing space is left where the name is unknown.
  EXPECT_EQ(net::asnCell(64500, ""), "AS64500");
}

}  // namespace

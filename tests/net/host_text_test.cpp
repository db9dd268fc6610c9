// Which host texts are address literals, and how an address is shown.
#include "net/host_text.h"

#include <gtest/gtest.h>

#include <cstring>

#include "net/idna_names.h"

namespace {

TEST(AddressLiteral, OnlyACompleteAddressIsAnAddress) {
  struct Case {
    const char* typed;
    int32_t family;     // 0: a name
    const char* shown;  // the address text
    uint32_t scopeId;
  } cases[] = {
      {"10.0.0.1", platform::AF_INET_, "10.0.0.1", 0},
      {"1.2.3.4", platform::AF_INET_, "1.2.3.4", 0},
      {"255.255.255.255", platform::AF_INET_, "255.255.255.255", 0},
      // Starting like a number does not make a name an address.
      {"123.dept.test", 0, nullptr, 0},
      {"163.dept.test", 0, nullptr, 0},
      {"1234host", 0, nullptr, 0},
      {"10.0", 0, nullptr, 0},
      {"10.0.0", 0, nullptr, 0},
      {"1234", 0, nullptr, 0},
      {"10.0.0.1.", 0, nullptr, 0},
      {"10.0.0.256", 0, nullptr, 0},
      {" 10.0.0.1", 0, nullptr, 0},
      {"0x0a.0.0.1", 0, nullptr, 0},
      {"", 0, nullptr, 0},
      // IPv6, shown in its RFC 5952 form.
      {"fd88:3::2", platform::AF_INET6_, "fd88:3::2", 0},
      {"FD88:0003:0000:0000:0000:0000:0000:0002", platform::AF_INET6_, "fd88:3::2", 0},
      {"[fd88:3::2]", platform::AF_INET6_, "fd88:3::2", 0},
      {"2001:db8:0:0:1:0:0:1", platform::AF_INET6_, "2001:db8::1:0:0:1", 0},
      {"::1", platform::AF_INET6_, "::1", 0},
      {"fe80::1%eth0", platform::AF_INET6_, "fe80::1%eth0", 0},
      {"[fe80::1%eth0]", platform::AF_INET6_, "fe80::1%eth0", 0},
      {"fe80::1%3", platform::AF_INET6_, "fe80::1%3", 3},
      {"[fd88:3::2", 0, nullptr, 0},
      {"fd88:3::2]", 0, nullptr, 0},
      {"fe80::1%", 0, nullptr, 0},
      {"fe80::1%eth 0", 0, nullptr, 0},
      {"fd88:::2", 0, nullptr, 0},
      // An IPv4-mapped address is the IPv4 address it holds.
      {"::ffff:10.0.0.1", platform::AF_INET_, "10.0.0.1", 0},
      {"[::ffff:a00:1]", platform::AF_INET_, "10.0.0.1", 0},
      {"::ffff:10.0.0.1%eth0", 0, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto literal = net::addressLiteral(c.typed);
    ASSERT_EQ(literal.has_value(), c.family != 0);
    if (!literal) continue;
    EXPECT_EQ(literal->address.si_family, c.family);
    EXPECT_EQ(literal->text, c.shown);
    EXPECT_EQ(net::addressText(literal->address, literal->zone), c.shown);
    if (c.family == platform::AF_INET6_) {
      EXPECT_EQ(literal->address.Ipv6.sin6_scope_id, c.scopeId);
      EXPECT_EQ(literal->address.Ipv6.sin6_port, 0);
    }
  }
}

TEST(AddressLiteral, ZerosStayPartOfTheAddress) {
  const auto literal = net::addressLiteral("10.0.0.1");
  ASSERT_TRUE(literal);
  const uint8_t expected[4] = {10, 0, 0, 1};
  EXPECT_EQ(0, std::memcmp(literal->address.Ipv4.sin_addr, expected, 4));
}

TEST(IdnaNames, NonAsciiNamesAreAskedForInTheirIdnaForm) {
  struct Case {
    const char* typed;
    const char* asked;  // null: refused
  } cases[] = {
      {"bücher.test", "xn--bcher-kva.test"},
      {"BÜCHER.test", "xn--bcher-kva.test"},
      {"faß.de", "xn--fa-hia.de"},  // IDNA 2008: no mapping of ß to "ss"
      {"gw.example.net", "gw.example.net"},
      {"under_score.test", "under_score.test"},  // ASCII goes as it is
      {"xn--bcher-kva.test", "xn--bcher-kva.test"},
      {"\xcc\x81"
       "a.test",
       nullptr},  // a label starting with a combining mark
      {"-bücher.test", nullptr},
      {"a\xe2\x80\x8d"
       "b.test",
       nullptr},                   // a zero-width joiner out of its context
      {"\xff\xfe.test", nullptr},  // not UTF-8
      {"☃-⌘.test", nullptr},       // symbols are not allowed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto asked = net::lookupName(c.typed);
    ASSERT_EQ(asked.has_value(), c.asked != nullptr);
    if (asked) {
      EXPECT_EQ(*asked, c.asked);
    }
  }
}

TEST(IdnaNames, NamesAreShownInUnicode) {
  struct Case {
    const char* given;
    const char* shown;
  } cases[] = {
      {"xn--bcher-kva.test", "bücher.test"},
      {"www.XN--bcher-kva.test", "www.bücher.test"},
      {"gw.example.net", "gw.example.net"},
      {"xn--.test", "xn--.test"},  // not a valid label: shown as given
      {"axn--bcher-kva.test", "axn--bcher-kva.test"},
      {"xn--e1afmkfd.xn--p1ai", "пример.рф"},
      {"xn--y9j3b8e8c0415acvb.test", "日本ひらカタ.test"},  // Han, Hiragana, Katakana
      {"xn--i42al99dim1a.test", "한국語.test"},             // Hangul and Han
      {"xn--caf1-x-dva.test", "café1-x.test"},              // digits and hyphen go with any
      {"xn--9dbne9b.test", "שלום.test"},
      {"xn--mnchen-3ya.xn--e1afmkfd.test", "münchen.пример.test"},  // a script per label
  };
  for (const auto& c : cases) EXPECT_EQ(net::displayName(c.given), c.shown) << c.given;
}

// A name that could pass for another, or that IDNA 2008 refuses, keeps its
// "xn--" form.
TEST(IdnaNames, ANameThatCouldPassForAnotherIsShownAsGiven) {
  const struct {
    const char* given;
    const char* why;
  } cases[] = {
      {"xn--pple-43d.test", "a Cyrillic a among Latin letters"},
      {"xn--pypal-4ve.test", "the same, inside the label"},
      {"xn--9ca19ncae3b1c.test", "Latin among Cyrillic"},
      {"xn--abc-4q0a.test", "a right-to-left override"},
      {"xn--abc-7q0a.test", "a right-to-left override at the end"},
      {"xn--ab-5da.test", "a soft hyphen"},
      {"xn--11b2ezcs70k.test", "a zero-width non-joiner, though its context allows it"},
      {"xn--1-0hc.test", "Hebrew that starts with a digit: the bidi rule"},
      {"xn--a-zhc.test", "Hebrew and Latin: the bidi rule"},
      {"xn--n3h.test", "a symbol IDNA 2008 does not allow"},
      {"xn--ls8h.test", "an emoji"},
      {"www.xn--pple-43d.test", "one label of several"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(net::displayName(c.given), c.given);
  }
}

}  // namespace

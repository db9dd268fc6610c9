#include "platform/wire/echo_match.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t addr(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
         static_cast<uint32_t>(d) << 24;
}

const uint32_t kDest = addr(192, 0, 2, 9);
const uint32_t kRouter = addr(192, 0, 2, 1);
const uint32_t kSelf = addr(192, 0, 2, 2);
constexpr uint16_t kId = 0x4A21, kSeq = 3;

Bytes ipHeader(uint32_t src, uint32_t dst, uint8_t ttl, size_t payload, uint8_t proto = 1,
               size_t optionWords = 0) {
  Bytes h(20 + optionWords * 4, 0);
  h[0] = static_cast<uint8_t>(0x40 | (5 + optionWords));
  const size_t total = h.size() + payload;
  h[2] = static_cast<uint8_t>(total >> 8);
  h[3] = static_cast<uint8_t>(total);
  h[8] = ttl;
  h[9] = proto;
  std::memcpy(&h[12], &src, 4);
  std::memcpy(&h[16], &dst, 4);
  return h;
}

Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes cut(Bytes a, size_t n) {
  a.resize(n);
  return a;
}

Bytes echoMessage(uint8_t type, uint16_t id, uint16_t seq, const Bytes& data = {}) {
  Bytes m{type, 0, 0, 0, uint8_t(id >> 8), uint8_t(id), uint8_t(seq >> 8), uint8_t(seq)};
  return cat(m, data);
}

Bytes reply(uint32_t from, uint16_t id, uint16_t seq, uint8_t ttl = 61, size_t options = 0) {
  const Bytes m = echoMessage(0, id, seq, {1, 2, 3, 4});
  return cat(ipHeader(from, kSelf, ttl, m.size(), 1, options), m);
}

// An ICMP error from `from`, quoting our request's header and first 8 bytes.
Bytes error(uint8_t type, uint8_t code, uint32_t from, uint16_t id, uint16_t seq,
            uint32_t quotedDest = kDest, size_t quotedBytes = 8) {
  Bytes ours = echoMessage(8, id, seq);
  ours.resize(quotedBytes);
  const Bytes quote = cat(ipHeader(kSelf, quotedDest, 1, 8 + 14), ours);
  const Bytes m = cat(Bytes{type, code, 0, 0, 0, 0, 0, 0}, quote);
  return cat(ipHeader(from, kSelf, 250, m.size()), m);
}

struct MatchCase {
  const char* what;
  Bytes datagram;
  bool matched;
  uint32_t status;
  uint32_t from;
};

class EchoMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(EchoMatch, OnlyAnswersToThisRequestCount) {
  const auto& c = GetParam();
  const auto a = platform::matchEchoAnswer(c.datagram.data(), c.datagram.size(), kDest, kId, kSeq);
  ASSERT_EQ(a.matched, c.matched) << c.what;
  if (!c.matched) return;
  EXPECT_EQ(a.status, c.status) << c.what;
  EXPECT_EQ(a.from, c.from) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EchoMatch,
    ::testing::Values(
        MatchCase{"echo reply", reply(kDest, kId, kSeq), true, 0, kDest},
        MatchCase{"reply with IP options", reply(kDest, kId, kSeq, 61, 2), true, 0, kDest},
        MatchCase{"reply from another host", reply(kRouter, kId, kSeq), false, 0, 0},
        MatchCase{"another identifier", reply(kDest, kId + 1, kSeq), false, 0, 0},
        MatchCase{"an earlier sequence", reply(kDest, kId, kSeq - 1), false, 0, 0},
        MatchCase{"our own request", cat(ipHeader(kSelf, kDest, 64, 8), echoMessage(8, kId, kSeq)),
                  false, 0, 0},
        MatchCase{"not ICMP", cat(ipHeader(kDest, kSelf, 64, 8, 17), echoMessage(0, kId, kSeq)),
                  false, 0, 0},
        MatchCase{"cut short", cut(reply(kDest, kId, kSeq), 25), false, 0, 0},
        MatchCase{"time exceeded", error(11, 0, kRouter, kId, kSeq), true, 11013, kRouter},
        MatchCase{"time exceeded for another probe", error(11, 0, kRouter, kId, kSeq + 1), false, 0,
                  0},
        MatchCase{"time exceeded for another destination",
                  error(11, 0, kRouter, kId, kSeq, addr(192, 0, 2, 99)), false, 0, 0},
        MatchCase{"quote too short to name the probe", error(11, 0, kRouter, kId, kSeq, kDest, 6),
                  false, 0, 0},
        MatchCase{"net unreachable", error(3, 0, kRouter, kId, kSeq), true, 11002, kRouter},
        MatchCase{"host unreachable", error(3, 1, kRouter, kId, kSeq), true, 11003, kRouter},
        MatchCase{"protocol unreachable", error(3, 2, kDest, kId, kSeq), true, 11004, kDest},
        MatchCase{"port unreachable", error(3, 3, kDest, kId, kSeq), true, 11005, kDest},
        MatchCase{"administratively prohibited", error(3, 13, kRouter, kId, kSeq), true, 11003,
                  kRouter}));

TEST(EchoMatch, ReplyCarriesTtlAndData) {
  const Bytes d = reply(kDest, kId, kSeq, 57);
  const auto a = platform::matchEchoAnswer(d.data(), d.size(), kDest, kId, kSeq);
  ASSERT_TRUE(a.matched);
  EXPECT_EQ(a.ttl, 57);
  ASSERT_EQ(a.dataSize, 4u);
  EXPECT_EQ(a.data[3], 4);
}

TEST(BuildEcho, ChecksumAndFields) {
  const uint8_t data[5] = {9, 8, 7, 6, 5};
  const auto m = platform::buildEcho(0x1234, 0x0102, data, sizeof data);
  ASSERT_EQ(m.size(), 13u);
  EXPECT_EQ(m[0], 8);
  EXPECT_EQ(m[4], 0x12);
  EXPECT_EQ(m[7], 0x02);
  EXPECT_EQ(m[12], 5);
  // The checksum over a message that carries its checksum sums to all ones.
  uint32_t sum = 0;
  for (size_t i = 0; i < m.size(); i += 2)
    sum += static_cast<uint32_t>(m[i] << 8 | (i + 1 < m.size() ? m[i + 1] : 0));
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  EXPECT_EQ(sum, 0xFFFFu);
}

}  // namespace

// ICMPv6 answers: which ones answer our request, with what status, and the
// error messages rebuilt from an ICMPv6 socket's error queue.
#include <gtest/gtest.h>
#include <linux/errqueue.h>

#include <cstring>
#include <vector>

#include "platform/types.h"
#include "platform/wire/echo_match.h"
#include "platform/wire/icmp_parse_v6.h"

namespace {

using Bytes = std::vector<uint8_t>;
using platform::icmp6::Address;

// Puts `net` in the fourth byte and `last` in the sixteenth, with zeros between, so v6(2, 4) is
// fd88:4::2. The default net 3 belongs to none of the three constants below, so v6(77) is a
// stranger to them all.
Address v6(uint8_t last, uint8_t net = 3) {
  Address a{0xfd, 0x88, 0, net};
  a[15] = last;
  return a;
}

const Address kDest = v6(2, 4);
const Address kRouter = v6(1, 2);
const Address kSelf = v6(9, 1);
// The two bytes of the identifier differ, so code that swapped them would fail to match.
constexpr uint16_t kId = 0x4A21, kSeq = 3;

Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Identifier and sequence go in high byte first, so 0x4A21 becomes 4A 21. The checksum stays zero,
// and the table below still expects such messages to match: matching does not depend on it. Tests
// that need a checksum fill in bytes 2 and 3 themselves.
Bytes echo(uint8_t type, uint16_t id, uint16_t seq, const Bytes& data = {}) {
  Bytes m{type, 0, 0, 0, uint8_t(id >> 8), uint8_t(id), uint8_t(seq >> 8), uint8_t(seq)};
  return cat(m, data);
}

Bytes ipv6Header(const Address& src, const Address& dst, size_t payload, uint8_t next = 58) {
  Bytes h(40, 0);
  platform::icmp6::writeIpv6Header(h.data(), payload, 1, src, dst);
  // Written after writeIpv6Header so that it wins over whatever next header was put there. 58 is
  // ICMPv6; a case passes 0, hop-by-hop options, to place an extension header in front.
  h[6] = next;
  return h;
}

// An error quoting our request to `quotedDest`, cut to `quotedBytes` of it.
Bytes error(uint8_t type, uint8_t code, uint16_t id, uint16_t seq,
            const Address& quotedDest = kDest, size_t quotedBytes = 8, uint8_t next = 58) {
  // The quoted request has no data, so it is exactly 8 bytes and a smaller `quotedBytes` cuts into
  // its ICMPv6 header. The quoted IPv6 header says 8 in either case, as a real one keeps the
  // length of the packet that was sent. A full error is 8 + 40 + 8 = 56 bytes.
  Bytes ours = echo(128, id, seq);
  ours.resize(quotedBytes);
  return cat(cat(Bytes{type, code, 0, 0, 0, 0, 0, 0}, ipv6Header(kSelf, quotedDest, 8, next)),
             ours);
}

// `source` is the sender of the message, which for an error may be a router. `status` is compared
// only when a match is expected, so the refused cases put 0 there.
struct Case6 {
  const char* what;
  Bytes message;
  Address source;
  bool matched;
  uint32_t status;
};

class Echo6Match : public ::testing::TestWithParam<Case6> {};

TEST_P(Echo6Match, OnlyAnswersToThisRequestCount) {
  const auto& c = GetParam();
  const auto a = platform::matchEcho6Answer(c.message.data(), c.message.size(), c.source.data(),
                                            kDest.data(), kId, kSeq);
  // A wrong match result ends the case here, since the status would then mean nothing.
  ASSERT_EQ(a.matched, c.matched) << c.what;
  if (c.matched) {
    EXPECT_EQ(a.status, c.status) << c.what;
  }
}

// A reply must come from kDest itself, while an error may come from anywhere, because it is tied
// to the probe by its quote: destination, identifier and sequence. A quote of 6 bytes ends after
// the identifier, before the sequence, and so names no probe. For type 1, codes 0 and 6 give the
// net status, 1 and 3 the host status and 4 the port status.
INSTANTIATE_TEST_SUITE_P(
    Cases, Echo6Match,
    ::testing::Values(
        Case6{"echo reply", echo(129, kId, kSeq, {1, 2}), kDest, true, platform::IP_SUCCESS_},
        Case6{"reply from another host", echo(129, kId, kSeq), kRouter, false, 0},
        Case6{"another identifier", echo(129, kId + 1, kSeq), kDest, false, 0},
        Case6{"another sequence", echo(129, kId, kSeq + 1), kDest, false, 0},
        Case6{"our own request looped back", echo(128, kId, kSeq), kDest, false, 0},
        Case6{"an IPv4 echo reply type", echo(0, kId, kSeq), kDest, false, 0},
        Case6{"cut short", Bytes{129, 0, 0}, kDest, false, 0},
        Case6{"hop limit exceeded", error(3, 0, kId, kSeq), kRouter, true,
              platform::IP_TTL_EXPIRED_TRANSIT_},
        Case6{"reassembly time exceeded", error(3, 1, kId, kSeq), kRouter, true,
              platform::IP_TTL_EXPIRED_REASSEM_},
        Case6{"no route", error(1, 0, kId, kSeq), kRouter, true,
              platform::IP_DEST_NET_UNREACHABLE_},
        Case6{"administratively prohibited", error(1, 1, kId, kSeq), kRouter, true,
              platform::IP_DEST_HOST_UNREACHABLE_},
        Case6{"address unreachable", error(1, 3, kId, kSeq), kRouter, true,
              platform::IP_DEST_HOST_UNREACHABLE_},
        Case6{"port unreachable", error(1, 4, kId, kSeq), kDest, true,
              platform::IP_DEST_PORT_UNREACHABLE_},
        Case6{"reject route", error(1, 6, kId, kSeq), kRouter, true,
              platform::IP_DEST_NET_UNREACHABLE_},
        Case6{"packet too big", error(2, 0, kId, kSeq), kRouter, true,
              platform::IP_PACKET_TOO_BIG_},
        Case6{"parameter problem", error(4, 0, kId, kSeq), kRouter, true,
              platform::IP_PARAM_PROBLEM_},
        Case6{"error for another probe", error(3, 0, kId, kSeq + 1), kRouter, false, 0},
        Case6{"error for another program", error(3, 0, kId + 7, kSeq), kRouter, false, 0},
        Case6{"error for another destination", error(3, 0, kId, kSeq, v6(77)), kRouter, false, 0},
        Case6{"quote too short to name the probe", error(3, 0, kId, kSeq, kDest, 6), kRouter, false,
              0},
        Case6{"quote behind an extension header", error(3, 0, kId, kSeq, kDest, 8, 0), kRouter,
              false, 0},
        Case6{"unknown error type", error(5, 0, kId, kSeq), kRouter, false, 0}));

TEST(Icmpv6Checksum, AMessageCarryingItsChecksumSumsToZero) {
  // Three data bytes make the message 11 bytes long, so the sum also has to deal with an odd last
  // byte. The checksum field must be zero while the sum is taken.
  Bytes m = echo(129, kId, kSeq, {1, 2, 3});
  const uint16_t sum = platform::icmp6::checksum(kDest, kSelf, m.data(), m.size());
  m[2] = static_cast<uint8_t>(sum >> 8);
  m[3] = static_cast<uint8_t>(sum);
  EXPECT_EQ(platform::icmp6::checksum(kDest, kSelf, m.data(), m.size()), 0);
  // The sum ignores the order of its 16-bit words, so the other address must add up differently:
  // the words that differ are 4 and 2 in kDest but 2 and 1 in kRouter, 6 against 3.
  EXPECT_NE(platform::icmp6::checksum(kRouter, kSelf, m.data(), m.size()), 0)
      << "the pseudo-header's addresses count";
}

// The result points into `quoted` without copying it, so the vector must outlive the report. No
// identifier is set here; a test that wants the quote rewritten sets it afterwards.
platform::icmp6::ErrorReport report(uint8_t type, uint8_t code, const Bytes& quoted) {
  platform::icmp6::ErrorReport r;
  r.control.hasError = true;
  r.control.origin = SO_EE_ORIGIN_ICMP6;
  r.control.type = type;
  r.control.code = code;
  r.control.offender6 = kRouter;
  r.originalDestination = kDest;
  r.localAddr = kSelf;
  r.quoted = quoted.data();
  r.quotedLen = quoted.size();
  return r;
}

TEST(MessageFromErrorReport, RebuildsTheRoutersHopLimitExceeded) {
  const Bytes sent = echo(128, 0x0400, kSeq, {7, 7, 7, 7});  // the kernel's identifier
  auto r = report(3, 0, sent);
  r.identifier = kId;
  uint8_t out[1280];
  const size_t n = platform::icmp6::messageFromErrorReport(r, out, sizeof out);
  // The quote has 8 bytes of header and 4 of data, so 8 + 40 + 12 = 60 bytes are expected.
  ASSERT_EQ(n, 8u + 40u + sent.size());
  EXPECT_EQ(platform::icmp6::checksum(kRouter, kSelf, out, n), 0);
  // `sent` carries 0x0400, so this matches kId only if the rebuilt quote had its identifier
  // replaced by r.identifier.
  const auto a = platform::matchEcho6Answer(out, n, kRouter.data(), kDest.data(), kId, kSeq);
  ASSERT_TRUE(a.matched) << "the quote names our identifier and destination";
  EXPECT_EQ(a.status, platform::IP_TTL_EXPIRED_TRANSIT_);
  EXPECT_EQ(out[8 + 40 + 8], 7) << "the quoted data follows";
}

TEST(MessageFromErrorReport, CarriesTheMtuOfPacketTooBig) {
  const Bytes sent = echo(128, kId, kSeq);
  auto r = report(2, 0, sent);
  r.control.info = 1400;
  uint8_t out[1280];
  ASSERT_GT(platform::icmp6::messageFromErrorReport(r, out, sizeof out), 0u);
  // The MTU fills bytes 4 to 7 of the message, high byte first. 1400 is 0x0578, so the lower half
  // holds 05 78.
  EXPECT_EQ(out[6] << 8 | out[7], 1400);
}

TEST(MessageFromErrorReport, KeepsTheWholeErrorWithinTheMinimumMtu) {
  const Bytes sent = cat(echo(128, kId, kSeq), Bytes(3000, 0xAB));
  const auto r = report(1, 3, sent);
  uint8_t out[4096];
  // The output leaves out the outer IPv6 header, hence 1240 and not 1280. After 8 bytes of error
  // header and 40 of quoted IPv6 header, 1192 of the 3008 quoted bytes remain. The buffer is far
  // larger, so the limit cannot come from it.
  EXPECT_EQ(platform::icmp6::messageFromErrorReport(r, out, sizeof out), 1280u - 40u);
  EXPECT_EQ(platform::icmp6::messageFromErrorReport(r, out, 100), 0u) << "no room";
}

// Each report departs from a usable one in a single point: its origin, the missing offender, a
// type that is no error, or a quote below the 8 bytes of an echo header.
TEST(MessageFromErrorReport, GivesNothingForReportsOfNoIcmpv6Message) {
  const Bytes sent = echo(128, kId, kSeq);
  uint8_t out[1280];
  auto local = report(1, 0, sent);
  local.control.origin = SO_EE_ORIGIN_LOCAL;
  EXPECT_EQ(platform::icmp6::messageFromErrorReport(local, out, sizeof out), 0u);
  auto noOffender = report(1, 0, sent);
  noOffender.control.offender6.reset();
  EXPECT_EQ(platform::icmp6::messageFromErrorReport(noOffender, out, sizeof out), 0u);
  auto notAnError = report(129, 0, sent);
  EXPECT_EQ(platform::icmp6::messageFromErrorReport(notAnError, out, sizeof out), 0u);
  const Bytes shortQuote(5, 0);
  EXPECT_EQ(platform::icmp6::messageFromErrorReport(report(1, 0, shortQuote), out, sizeof out), 0u);
}

TEST(MessageFromReply, PutsOurIdentifierBackWithAValidChecksum) {
  Bytes reply = echo(129, 0x0400, kSeq, {1, 2, 3, 4});
  // messageFromReply is given no addresses and so cannot sum the pseudo-header afresh. The new
  // checksum has to be derived from the one in the reply, which is why a valid one is stored
  // first.
  const uint16_t sum = platform::icmp6::checksum(kDest, kSelf, reply.data(), reply.size());
  reply[2] = static_cast<uint8_t>(sum >> 8);
  reply[3] = static_cast<uint8_t>(sum);
  uint8_t out[64];
  const size_t n =
      platform::icmp6::messageFromReply(reply.data(), reply.size(), kId, out, sizeof out);
  ASSERT_EQ(n, reply.size());
  EXPECT_EQ(out[4] << 8 | out[5], kId);
  EXPECT_EQ(platform::icmp6::checksum(kDest, kSelf, out, n), 0);
  // Seven bytes are one short of the echo header, so nothing is written out.
  EXPECT_EQ(platform::icmp6::messageFromReply(reply.data(), 7, kId, out, sizeof out), 0u);
}

}  // namespace

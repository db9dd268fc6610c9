// The identifier and sequence numbers an endpoint puts on the wire, and the
// page's own bytes restored on the way back, for both families.
#include "platform/wire/echo_match_book.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/wire/icmp_parse.h"
#include "platform/wire/icmp_parse_v6.h"

namespace {

using Bytes = std::vector<uint8_t>;
using platform::OwnEchoBook;
using Clock = OwnEchoBook::Clock;

constexpr uint16_t kWireId = 0xBEEF, kFirstSeq = 0xFFFE;

Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The page's request: the 22 bytes every page sends on IPv4.
const Bytes kPageRequest = [] {
  Bytes m(22, 0);
  m[0] = 8;
  m[2] = 0xF7;
  m[3] = 0xFF;
  return m;
}();

OwnEchoBook::Address v4(uint8_t last) { return {192, 0, 2, last}; }
OwnEchoBook::Address v6(uint8_t last) {
  OwnEchoBook::Address a{0xfd, 0x88};
  a[15] = last;
  return a;
}
const OwnEchoBook::Address kDest4 = v4(9), kRouter4 = v4(1), kSelf4 = v4(2);
const OwnEchoBook::Address kDest6 = v6(9), kRouter6 = v6(1), kSelf6 = v6(2);

Bytes ipv4Header(const OwnEchoBook::Address& src, const OwnEchoBook::Address& dst, size_t payload) {
  Bytes h(20, 0);
  uint32_t s, d;
  std::memcpy(&s, src.data(), 4);
  std::memcpy(&d, dst.data(), 4);
  platform::icmp::writeIpHeader(h.data(), 20 + payload, 60, s, d);
  return h;
}

bool checksumHolds(const Bytes& icmp) {
  return platform::icmp::internetChecksum(icmp.data(), icmp.size()) == 0;
}

// The reply a host would send to `request`, as a whole IPv4 datagram.
Bytes replyTo4(Bytes request, const OwnEchoBook::Address& from = kDest4) {
  request[0] = 0;
  request[2] = request[3] = 0;
  const uint16_t sum = platform::icmp::internetChecksum(request.data(), request.size());
  platform::icmp::storeBe16(request.data() + 2, sum);
  return cat(ipv4Header(from, kSelf4, request.size()), request);
}

// A router's report quoting the first 8 bytes of `request`.
Bytes reportOf4(const Bytes& request, uint8_t type,
                const OwnEchoBook::Address& quotedDest = kDest4) {
  Bytes m = cat(Bytes{type, 0, 0, 0, 0, 0, 0, 0}, ipv4Header(kSelf4, quotedDest, request.size()));
  m.insert(m.end(), request.begin(), request.begin() + 8);
  platform::icmp::storeBe16(m.data() + 2, platform::icmp::internetChecksum(m.data(), m.size()));
  return cat(ipv4Header(kRouter4, kSelf4, m.size()), m);
}

class Book4 : public ::testing::Test {
 protected:
  Bytes send(const Bytes& page = kPageRequest) {
    const Bytes wire = book_.outgoing(page.data(), page.size());
    book_.record(wire, page.data(), kDest4, now_);
    return wire;
  }
  OwnEchoBook book_{false, kWireId, kFirstSeq};
  Clock::time_point now_ = Clock::now();
};

TEST_F(Book4, RequestsCarryOurIdentifierAndSequencesThatCountOnAndWrap) {
  const Bytes first = send(), second = send(), third = send();
  for (const Bytes* b : {&first, &second, &third}) {
    EXPECT_EQ(platform::icmp::loadBe16(b->data() + 4), kWireId);
    EXPECT_TRUE(checksumHolds(*b)) << "redone for the new fields";
    EXPECT_EQ(b->size(), kPageRequest.size());
  }
  EXPECT_EQ(platform::icmp::loadBe16(first.data() + 6), kFirstSeq);
  EXPECT_EQ(platform::icmp::loadBe16(second.data() + 6), 0xFFFF);
  EXPECT_EQ(platform::icmp::loadBe16(third.data() + 6), 0);
}

TEST_F(Book4, OtherMessagesGoAsTheyAre) {
  const Bytes timestamp = {13, 0, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(book_.outgoing(timestamp.data(), timestamp.size()), timestamp);
  const Bytes tiny = {8, 0, 0};
  EXPECT_EQ(book_.outgoing(tiny.data(), tiny.size()), tiny);
}

TEST_F(Book4, AReplyReachesThePageAsItsOwnRequestWouldHaveGotIt) {
  const Bytes wire = send();
  Bytes reply = replyTo4(wire);
  ASSERT_TRUE(book_.restore(reply.data(), reply.size(), kDest4, now_));
  EXPECT_EQ(reply, replyTo4(kPageRequest)) << "identifier, sequence and checksum of the page";
}

TEST_F(Book4, AReportQuotesThePagesRequest) {
  const Bytes wire = send();
  for (const uint8_t type : {uint8_t{11}, uint8_t{3}}) {
    Bytes report = reportOf4(wire, type);
    ASSERT_TRUE(book_.restore(report.data(), report.size(), kRouter4, now_)) << int(type);
    EXPECT_EQ(report, reportOf4(kPageRequest, type)) << "quote and outer checksum";
  }
}

struct Refusal {
  const char* what;
  std::function<Bytes(const Bytes& wire)> make;
  OwnEchoBook::Address source;
};

class Book4Refuses : public Book4, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Book4Refuses, WhatDoesNotAnswerUs) {
  const Bytes wire = send();
  Bytes d = GetParam().make(wire);
  const Bytes before = d;
  EXPECT_FALSE(book_.restore(d.data(), d.size(), GetParam().source, now_)) << GetParam().what;
  EXPECT_EQ(d, before) << "left as it came";
}

Bytes withSequence(Bytes m, uint16_t seq) {
  platform::icmp::storeBe16(m.data() + 6, seq);
  return m;
}
Bytes withId(Bytes m, uint16_t id) {
  platform::icmp::storeBe16(m.data() + 4, id);
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Book4Refuses,
    ::testing::Values(
        Refusal{"a reply from another host", [](const Bytes& w) { return replyTo4(w, kRouter4); },
                kRouter4},
        Refusal{"another program's identifier",
                [](const Bytes& w) { return replyTo4(withId(w, 0x1234)); }, kDest4},
        Refusal{"a sequence never sent",
                [](const Bytes& w) { return replyTo4(withSequence(w, 7)); }, kDest4},
        Refusal{"other data",
                [](const Bytes& w) {
                  Bytes changed = w;
                  changed[21] = 1;
                  return replyTo4(changed);
                },
                kDest4},
        Refusal{"a report for another destination",
                [](const Bytes& w) { return reportOf4(w, 11, kRouter4); }, kRouter4},
        Refusal{"a report of another program's request",
                [](const Bytes& w) { return reportOf4(withId(w, 0x1234), 11); }, kRouter4},
        Refusal{"a report whose quote differs from what left",
                [](const Bytes& w) {
                  Bytes changed = w;
                  changed[1] = 1;
                  return reportOf4(changed, 11);
                },
                kRouter4},
        Refusal{"our request looped back",
                [](const Bytes& w) { return cat(ipv4Header(kSelf4, kDest4, w.size()), w); },
                kSelf4},
        Refusal{"cut within the ICMP header",
                [](const Bytes& w) {
                  Bytes d = replyTo4(w);
                  d.resize(24);
                  return d;
                },
                kDest4}));

TEST_F(Book4, ASequenceIsOursOnlyWithinTheWindow) {
  const Bytes wire = send();
  Bytes reply = replyTo4(wire);
  EXPECT_FALSE(book_.restore(reply.data(), reply.size(), kDest4,
                             now_ + OwnEchoBook::kMatchWindow + std::chrono::seconds(1)));
  EXPECT_TRUE(book_.restore(reply.data(), reply.size(), kDest4, now_ + OwnEchoBook::kMatchWindow));
}

TEST_F(Book4, KeepsABoundedNumberOfRequests) {
  const Bytes first = send();
  for (size_t i = 0; i < OwnEchoBook::kMostKept + 10; ++i) send();
  EXPECT_LE(book_.size(), OwnEchoBook::kMostKept);
  Bytes reply = replyTo4(first);
  EXPECT_FALSE(book_.restore(reply.data(), reply.size(), kDest4, now_)) << "the oldest went first";
}

TEST(AnswerIdentifier, NamesTheIdentifierOfRepliesAndOfQuotedRequests) {
  OwnEchoBook book{false, kWireId, 1};
  const Bytes wire = book.outgoing(kPageRequest.data(), kPageRequest.size());
  const Bytes reply = replyTo4(wire), report = reportOf4(wire, 11);
  EXPECT_EQ(platform::answerIdentifier(false, reply.data(), reply.size()), kWireId);
  EXPECT_EQ(platform::answerIdentifier(false, report.data(), report.size()), kWireId);
  const Bytes request = cat(ipv4Header(kSelf4, kDest4, wire.size()), wire);
  EXPECT_EQ(platform::answerIdentifier(false, request.data(), request.size()), std::nullopt);
  EXPECT_EQ(platform::answerIdentifier(false, reply.data(), 21), std::nullopt);
  EXPECT_EQ(platform::answerIdentifier(true, wire.data(), 3), std::nullopt);
}

// IPv6: the message alone; the kernel writes the request's checksum.
TEST(Book6, RepliesAndReportsComeBackWithThePagesHeader) {
  OwnEchoBook book{true, kWireId, 40};
  const Bytes page = {128, 0, 0, 0, 0, 0, 0, 0, 5, 6, 7, 8};
  const Bytes wire = book.outgoing(page.data(), page.size());
  EXPECT_EQ(platform::icmp::loadBe16(wire.data() + 4), kWireId);
  EXPECT_EQ(platform::icmp::loadBe16(wire.data() + 6), 40);
  EXPECT_EQ(wire[2] | wire[3], 0) << "the checksum is the kernel's";
  const auto now = Clock::now();
  book.record(wire, page.data(), kDest6, now);

  Bytes reply = wire;
  reply[0] = 129;
  const uint16_t sum = platform::icmp6::checksum(kDest6, kSelf6, reply.data(), reply.size());
  platform::icmp::storeBe16(reply.data() + 2, sum);
  EXPECT_FALSE(book.restore(reply.data(), reply.size(), kRouter6, now)) << "not from the host";
  ASSERT_TRUE(book.restore(reply.data(), reply.size(), kDest6, now));
  EXPECT_EQ(platform::icmp::loadBe16(reply.data() + 4), 0);
  EXPECT_EQ(platform::icmp::loadBe16(reply.data() + 6), 0);
  EXPECT_EQ(platform::icmp6::checksum(kDest6, kSelf6, reply.data(), reply.size()), 0)
      << "adjusted, pseudo-header and all";

  Bytes quotedWire = wire;
  quotedWire[2] = 0x12;  // the checksum the kernel wrote, unknown to the book
  Bytes report = {3, 0, 0, 0, 0, 0, 0, 0};
  Bytes ip(40, 0);
  platform::icmp6::writeIpv6Header(ip.data(), wire.size(), 1, kSelf6, kDest6);
  report = cat(cat(report, ip), quotedWire);
  ASSERT_EQ(platform::answerIdentifier(true, report.data(), report.size()), kWireId);
  ASSERT_TRUE(book.restore(report.data(), report.size(), kRouter6, now));
  EXPECT_EQ(Bytes(report.begin() + 48, report.begin() + 56), Bytes(page.begin(), page.begin() + 8));
}

}  // namespace

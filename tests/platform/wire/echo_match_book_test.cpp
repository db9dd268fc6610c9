// The identifier, sequence numbers and nonce an endpoint puts on the wire,
// the answers that count (only those that carry the nonce, and each
// request's first), and the page's own bytes restored on the way back, for
// both families.
#include "platform/wire/echo_match_book.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/wire/echo_nonce.h"
#include "platform/wire/icmp_parse.h"
#include "platform/wire/icmp_parse_v6.h"

namespace {

using Bytes = std::vector<uint8_t>;
using platform::OwnEchoBook;
using Clock = OwnEchoBook::Clock;

constexpr uint16_t kWireId = 0xBEEF, kFirstSeq = 0xFFFE;
const platform::echo_nonce::Nonce kNonce = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};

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

// A router's report quoting the first `quoted` bytes of `request` (8, as
// the oldest routers do, or all of it, as Linux does).
Bytes reportOf4(const Bytes& request, uint8_t type, const OwnEchoBook::Address& quotedDest = kDest4,
                size_t quoted = 8) {
  Bytes m = cat(Bytes{type, 0, 0, 0, 0, 0, 0, 0}, ipv4Header(kSelf4, quotedDest, request.size()));
  m.insert(m.end(), request.begin(), request.begin() + static_cast<long>(quoted));
  platform::icmp::storeBe16(m.data() + 2, platform::icmp::internetChecksum(m.data(), m.size()));
  return cat(ipv4Header(kRouter4, kSelf4, m.size()), m);
}

class Book4 : public ::testing::Test {
 protected:
  Bytes send(const Bytes& page = kPageRequest) {
    const Bytes wire = book_.outgoing(page.data(), page.size(), kNonce);
    book_.record(wire, page.data(), page.size(), kDest4, now_);
    return wire;
  }
  // The answer as the book hands it on, or nothing.
  Bytes restored(Bytes answer, const OwnEchoBook::Address& source, int reader = 0) {
    const size_t kept = book_.restore(answer.data(), answer.size(), source, now_, reader);
    answer.resize(kept);
    return answer;
  }
  OwnEchoBook book_{false, kWireId, kFirstSeq};
  Clock::time_point now_ = Clock::now();
};

TEST_F(Book4, RequestsCarryOurIdentifierAndSequencesThatCountOnAndWrap) {
  const Bytes first = send(), second = send(), third = send();
  for (const Bytes* b : {&first, &second, &third}) {
    EXPECT_EQ(platform::icmp::loadBe16(b->data() + 4), kWireId);
    EXPECT_TRUE(checksumHolds(*b)) << "redone for the new fields";
    EXPECT_EQ(*b, cat(Bytes(b->begin(), b->begin() + 22), Bytes(kNonce.begin(), kNonce.end())))
        << "the page's data, then the nonce";
  }
  EXPECT_EQ(platform::icmp::loadBe16(first.data() + 6), kFirstSeq);
  EXPECT_EQ(platform::icmp::loadBe16(second.data() + 6), 0xFFFF);
  EXPECT_EQ(platform::icmp::loadBe16(third.data() + 6), 0);
}

TEST_F(Book4, OtherMessagesGoAsTheyAre) {
  const Bytes timestamp = {13, 0, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(book_.outgoing(timestamp.data(), timestamp.size(), kNonce), timestamp);
  const Bytes tiny = {8, 0, 0};
  EXPECT_EQ(book_.outgoing(tiny.data(), tiny.size(), kNonce), tiny);
}

// A request of the largest data leaves room for part of the nonce only;
// its answer still comes back as the page's own.
TEST_F(Book4, TheLargestRequestCarriesAsMuchOfTheNonceAsFits) {
  Bytes page = cat({8, 0, 0, 0, 0, 0, 0, 0}, Bytes(OwnEchoBook::kLargestData4 - 3, 0x5A));
  const Bytes wire = send(page);
  EXPECT_EQ(wire.size(), 8 + OwnEchoBook::kLargestData4);
  EXPECT_EQ(restored(replyTo4(wire), kDest4), replyTo4(page));
}

TEST_F(Book4, AReplyReachesThePageAsItsOwnRequestWouldHaveGotIt) {
  const Bytes wire = send();
  EXPECT_EQ(restored(replyTo4(wire), kDest4), replyTo4(kPageRequest))
      << "no nonce; identifier, sequence, lengths and checksums of the page";
}

TEST_F(Book4, AReportQuotesThePagesRequest) {
  for (const uint8_t type : {uint8_t{11}, uint8_t{3}}) {
    const Bytes wire = send();
    EXPECT_EQ(restored(reportOf4(wire, type), kRouter4), reportOf4(kPageRequest, type))
        << "quote and outer checksum, type " << int(type);
  }
  const Bytes wire = send();
  EXPECT_EQ(restored(reportOf4(wire, 11, kDest4, wire.size()), kRouter4),
            reportOf4(kPageRequest, 11, kDest4, kPageRequest.size()))
      << "a whole quote loses the nonce";
}

// Each socket hears its own copy of the traffic; each counts a request's
// first answer, and nothing that comes after it.
TEST_F(Book4, EachReaderCountsOnlyTheFirstAnswerToARequest) {
  const Bytes wire = send();
  const Bytes reply = replyTo4(wire), report = reportOf4(wire, 11);
  EXPECT_FALSE(restored(reply, kDest4, 1).empty());
  EXPECT_TRUE(restored(reply, kDest4, 1).empty()) << "the same reply again";
  EXPECT_TRUE(restored(report, kRouter4, 1).empty()) << "a report after the reply";
  EXPECT_FALSE(restored(reply, kDest4, 2).empty()) << "another socket's copy";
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
  EXPECT_EQ(book_.restore(d.data(), d.size(), GetParam().source, now_), 0u) << GetParam().what;
  EXPECT_EQ(d, before) << "left as it came";
}

// What another user who read one of our answers can make of it: the same
// request with the nonce he cannot know.
Bytes withNonceByte(Bytes m, uint8_t value) {
  m[m.size() - 1] = value;
  platform::icmp::storeBe16(m.data() + 2, 0);
  platform::icmp::storeBe16(m.data() + 2, platform::icmp::internetChecksum(m.data(), m.size()));
  return m;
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
        Refusal{"a reply without the nonce",
                [](const Bytes& w) { return replyTo4(Bytes(w.begin(), w.end() - 8)); }, kDest4},
        Refusal{"a reply with another nonce",
                [](const Bytes& w) { return replyTo4(withNonceByte(w, 0)); }, kDest4},
        Refusal{"a report quoting another nonce in whole",
                [](const Bytes& w) { return reportOf4(withNonceByte(w, 0), 11, kDest4, w.size()); },
                kRouter4},
        Refusal{"a report quoting 8 bytes of a request with another nonce",
                [](const Bytes& w) { return reportOf4(withNonceByte(w, 0), 11); }, kRouter4},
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
  const Bytes wire = book.outgoing(kPageRequest.data(), kPageRequest.size(), kNonce);
  const Bytes reply = replyTo4(wire), report = reportOf4(wire, 11);
  EXPECT_EQ(platform::answerIdentifier(false, reply.data(), reply.size()), kWireId);
  EXPECT_EQ(platform::answerIdentifier(false, report.data(), report.size()), kWireId);
  const Bytes request = cat(ipv4Header(kSelf4, kDest4, wire.size()), wire);
  EXPECT_EQ(platform::answerIdentifier(false, request.data(), request.size()), std::nullopt);
  EXPECT_EQ(platform::answerIdentifier(false, reply.data(), 21), std::nullopt);
  EXPECT_EQ(platform::answerIdentifier(true, wire.data(), 3), std::nullopt);
}

// IPv6: the message alone; the kernel writes the request's checksum.
class Book6 : public ::testing::Test {
 protected:
  Bytes send() {
    const Bytes wire = book_.outgoing(kPage.data(), kPage.size(), kNonce);
    book_.record(wire, kPage.data(), kPage.size(), kDest6, now_);
    return wire;
  }
  // The checksum the kernel puts on `m` between two addresses.
  static Bytes summed(Bytes m, const OwnEchoBook::Address& from, const OwnEchoBook::Address& to) {
    m[2] = m[3] = 0;
    platform::icmp::storeBe16(m.data() + 2,
                              platform::icmp6::checksum(from, to, m.data(), m.size()));
    return m;
  }
  static Bytes replyTo(Bytes wire) {
    wire[0] = 129;
    return summed(wire, kDest6, kSelf6);
  }
  // A router's report quoting the first `quoted` bytes of the request.
  static Bytes reportOf(const Bytes& wire, size_t quoted) {
    Bytes ip(40, 0);
    platform::icmp6::writeIpv6Header(ip.data(), wire.size(), 1, kSelf6, kDest6);
    const Bytes sent = summed(wire, kSelf6, kDest6);
    Bytes m = cat(cat(Bytes{3, 0, 0, 0, 0, 0, 0, 0}, ip),
                  Bytes(sent.begin(), sent.begin() + static_cast<long>(quoted)));
    return summed(m, kRouter6, kSelf6);
  }
  size_t restore(Bytes& answer, const OwnEchoBook::Address& source) {
    const size_t kept = book_.restore(answer.data(), answer.size(), source, now_);
    answer.resize(kept);
    return kept;
  }
  const Bytes kPage = {128, 0, 0, 0, 0, 0, 0, 0, 5, 6, 7, 8};
  OwnEchoBook book_{true, kWireId, 40};
  Clock::time_point now_ = Clock::now();
};

TEST_F(Book6, RequestsCarryTheNonceAndLeaveTheChecksumToTheKernel) {
  const Bytes wire = send();
  EXPECT_EQ(platform::icmp::loadBe16(wire.data() + 4), kWireId);
  EXPECT_EQ(platform::icmp::loadBe16(wire.data() + 6), 40);
  EXPECT_EQ(wire[2] | wire[3], 0);
  EXPECT_EQ(wire.size(), kPage.size() + kNonce.size());
}

TEST_F(Book6, AReplyComesBackAsThePagesOwn) {
  Bytes reply = replyTo(send());
  Bytes copy = reply;
  EXPECT_EQ(book_.restore(copy.data(), copy.size(), kRouter6, now_), 0u) << "not from the host";
  ASSERT_EQ(restore(reply, kDest6), kPage.size());
  EXPECT_EQ(platform::icmp::loadBe16(reply.data() + 4), 0);
  EXPECT_EQ(platform::icmp::loadBe16(reply.data() + 6), 0);
  EXPECT_EQ(Bytes(reply.begin() + 8, reply.end()), Bytes(kPage.begin() + 8, kPage.end()));
  EXPECT_EQ(platform::icmp6::checksum(kDest6, kSelf6, reply.data(), reply.size()), 0)
      << "made anew, pseudo-header and all";
}

TEST_F(Book6, AReportQuotesThePagesRequestWithoutTheNonce) {
  const Bytes wire = send();
  Bytes report = reportOf(wire, wire.size());
  ASSERT_EQ(platform::answerIdentifier(true, report.data(), report.size()), kWireId);
  ASSERT_EQ(restore(report, kRouter6), 8 + 40 + kPage.size());
  EXPECT_EQ(Bytes(report.begin() + 48, report.begin() + 56),
            Bytes(kPage.begin(), kPage.begin() + 8));
  EXPECT_EQ(platform::icmp::loadBe16(report.data() + 8 + 4), kPage.size()) << "quoted length";
  EXPECT_EQ(platform::icmp6::checksum(kRouter6, kSelf6, report.data(), report.size()), 0);
}

// Where a quote stops short of the nonce, its checksum, which covers it,
// must be that of the request as it left.
TEST_F(Book6, AShortQuoteCountsOnlyWithTheRequestsChecksum) {
  const Bytes wire = send();
  Bytes report = reportOf(wire, 10);
  EXPECT_EQ(restore(report, kRouter6), 8 + 40 + 10u);
  Bytes forged = wire;
  forged.back() ^= 1;
  Bytes guessed = reportOf(forged, 10);
  EXPECT_EQ(restore(guessed, kRouter6), 0u) << "another nonce gives another checksum";
}

TEST_F(Book6, AReplayOrAnotherNonceIsNoAnswer) {
  const Bytes wire = send();
  Bytes other = wire;
  other.back() ^= 1;
  Bytes forged = replyTo(other);
  EXPECT_EQ(restore(forged, kDest6), 0u);
  Bytes reply = replyTo(wire), again = reply;
  EXPECT_GT(restore(reply, kDest6), 0u);
  EXPECT_EQ(restore(again, kDest6), 0u);
}

}  // namespace

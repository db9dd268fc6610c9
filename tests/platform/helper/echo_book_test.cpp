// What of the raw socket's traffic the helper hands on: only answers to its
// own requests, within the match window, wearing the identifier and
// sequence number the endpoint sent; and the rate limit.
#include "platform/helper/echo_book.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/wire/icmp_parse.h"
#include "platform/wire/icmp_parse_v6.h"

namespace {

using namespace platform;
using helper::Clock;
using helper::EchoBook;
using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The identifier the book is built with. The refusal tests flip its lowest bit, so 0x5151 becomes
// 0x5150, to get a near miss.
constexpr uint16_t kOurs = 0x5151;
// inet_addr gives network byte order, which is how these addresses go into both the headers and
// the book.
const uint32_t kDest = inet_addr("10.213.4.2");
const uint32_t kRouter = inet_addr("10.213.2.2");
const uint32_t kClient = inet_addr("10.213.1.1");

// Puts an IPv4 header with a time to live of 60 in front of an ICMP message, as a raw socket
// delivers it. The length passed on is that of the whole datagram: a 30-byte message makes 50.
Bytes datagram(uint32_t from, uint32_t to, const Bytes& icmpMessage) {
  Bytes d(icmp::kIpHeaderSize + icmpMessage.size());
  icmp::writeIpHeader(d.data(), d.size(), 60, from, to);
  std::memcpy(d.data() + icmp::kIpHeaderSize, icmpMessage.data(), icmpMessage.size());
  return d;
}

// Fills in the ICMP checksum, high byte first. The field is itself part of the sum, so it has to
// be zero while the sum is taken; `m` needs at least four bytes.
void checksum(Bytes& m) {
  m[2] = m[3] = 0;
  const uint16_t sum = icmp::internetChecksum(m.data(), m.size());
  m[2] = static_cast<uint8_t>(sum >> 8);
  m[3] = static_cast<uint8_t>(sum);
}

// Echoes the request as a host would: identifier, sequence number, data and nonce stay, the type
// changes, and the checksum is made anew because the type is part of it.
Bytes replyTo(const Bytes& request) {
  Bytes r = request;
  r[0] = icmp::kEchoReply;
  checksum(r);
  return r;
}

// A router's report quoting `request` as sent to `to`: its first `quoted`
// bytes, as few as routers must quote or the whole of it.
Bytes reportOf(uint8_t type, const Bytes& request, uint32_t to, size_t quoted = 8) {
  // The buffer holds just the quoted header, yet the length written into it is that of the whole
  // request. A real quote does the same: its header speaks of the packet as sent, however little
  // of it follows.
  Bytes quotedIp(icmp::kIpHeaderSize);
  icmp::writeIpHeader(quotedIp.data(), icmp::kIpHeaderSize + request.size(), 1, kClient, to);
  // Eight bytes of ICMP header, the quoted IP header, then the quoted bytes: 36 in all by default.
  // `quoted` must not exceed the request's size, since that many bytes are copied out of it.
  Bytes m(8 + icmp::kIpHeaderSize + quoted, 0);
  m[0] = type;
  std::memcpy(m.data() + 8, quotedIp.data(), icmp::kIpHeaderSize);
  std::memcpy(m.data() + 8 + icmp::kIpHeaderSize, request.data(), quoted);
  checksum(m);
  return m;
}

// `request` with another nonce, as somebody who guessed everything else
// would send it.
Bytes otherNonce(Bytes request) {
  // The nonce is the tail of the message, so its last byte belongs to it whatever the data's
  // length. The parameter is a copy; the caller's request stays as sent.
  request[request.size() - 1] ^= 0x5A;
  checksum(request);
  return request;
}

// A book with one order to send. Times are passed in as offsets from `t0_`, so the window is
// tested without waiting.
class Book : public ::testing::Test {
 protected:
  // The first request gets sequence 0xFFFE and the second 0xFFFF, so a test that sends more than
  // two runs over the end of the 16-bit field.
  Book() : book_(kOurs, 0xFFFE) {
    order_.ttl = 3;
    order_.identifier = 0;  // as the raw-socket pages send it
    order_.sequence = 0;
    order_.data = data_.data();
    order_.dataLen = data_.size();
  }

  // Builds a request and records it under `endpoint` as sent to kDest at `at`; returns the message
  // as it would go on the wire. A request that is built but not recorded has no entry for an
  // answer to match.
  Bytes send(Clock::time_point at, uint16_t endpoint = 4) {
    const EchoBook::Request r = book_.build(order_);
    book_.record(r, endpoint, kDest, order_, at);
    return r.message;
  }

  // The order points into this vector, which is const so that the pointer stays good for the whole
  // test.
  const Bytes data_ = Bytes(14, 0);
  helper::EchoOrder order_;
  EchoBook book_;
  const Clock::time_point t0_ = Clock::now();
};

TEST_F(Book, RequestsCarryTheHelpersIdentifierANewSequenceAndAGoodChecksum) {
  const Bytes first = send(t0_);
  const Bytes second = send(t0_);
  // 8 bytes of header, 14 of data and 8 of nonce make 30.
  ASSERT_EQ(first.size(), 8u + 14 + 8) << "the endpoint's data, then the nonce";
  EXPECT_EQ(first[0], icmp::kEchoRequest);
  // The shift binds tighter than the `|`, so this reads bytes 4 and 5 as one big-endian number.
  EXPECT_EQ(first[4] << 8 | first[5], kOurs);
  EXPECT_EQ(first[6] << 8 | first[7], 0xFFFE);
  EXPECT_EQ(second[6] << 8 | second[7], 0xFFFF);
  // Summing a message together with its correct checksum gives 0, which is how the tests here
  // verify checksums.
  EXPECT_EQ(icmp::internetChecksum(first.data(), first.size()), 0);
  EXPECT_EQ(Bytes(first.begin() + 8, first.begin() + 22), data_);
  // Bytes 22 to 29 are the nonce. Both requests carry equal data, so the nonce is what tells their
  // payloads apart.
  EXPECT_NE(Bytes(first.begin() + 22, first.end()), Bytes(second.begin() + 22, second.end()))
      << "a nonce of its own for each request";
}

TEST_F(Book, AReplyComesBackAsTheEndpointsOwn) {
  const Bytes request = send(t0_, 9);
  const Bytes in = datagram(kDest, kClient, replyTo(request));
  // 59 seconds is still inside the window; the refusal test below uses 61 for the other side of
  // it.
  const auto m = book_.match(in.data(), in.size(), t0_ + seconds(59));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->endpoint, 9);
  // The datagram came in with 20 + 8 + 14 + 8 = 50 bytes and leaves without the 8 of the nonce.
  ASSERT_EQ(m->datagram.size(), 42u);
  const uint8_t* reply = m->datagram.data() + 20;
  EXPECT_EQ(reply[0], icmp::kEchoReply);
  EXPECT_EQ(reply[4] << 8 | reply[5], 0) << "the endpoint's identifier";
  EXPECT_EQ(reply[6] << 8 | reply[7], 0) << "the endpoint's sequence number";
  // 22 bytes are the ICMP header and the 14 of data. The checksum must fit what is left after the
  // identifier, the sequence number and the length have changed.
  EXPECT_EQ(icmp::internetChecksum(reply, 22), 0);
  EXPECT_EQ(Bytes(m->datagram.begin() + 12, m->datagram.begin() + 20),
            Bytes(in.begin() + 12, in.begin() + 20))
      << "the addresses as received";
  // Bytes 2 and 3 of the IP header are the total length. Shortening it alters the header's own
  // checksum too, hence the check that follows.
  EXPECT_EQ(icmp::loadBe16(m->datagram.data() + 2), 42) << "the length without the nonce";
  EXPECT_EQ(icmp::internetChecksum(m->datagram.data(), 20), 0);
}

// A request may carry no data at all; its reply then has none to compare.
TEST_F(Book, AReplyWithoutDataAnswersARequestWithoutData) {
  // Null together with length 0 must work for building, recording and matching alike, in both
  // families.
  order_.data = nullptr;
  order_.dataLen = 0;
  const Bytes request = send(t0_, 5);
  const Bytes in = datagram(kDest, kClient, replyTo(request));
  const auto m = book_.match(in.data(), in.size(), t0_);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->endpoint, 5);

  const uint8_t destination6[16] = {0xfd, 0x13, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
  const EchoBook::Request r6 = book_.build6(order_);
  book_.record6(r6, 6, destination6, order_, t0_);
  Bytes reply6 = r6.message;
  reply6[0] = 129;  // an ICMPv6 echo reply; its checksum is not looked at
  // match6 takes the bare ICMPv6 message and the sender's address separately, where match reads
  // the source from the IP header.
  const auto m6 = book_.match6(reply6.data(), reply6.size(), destination6, t0_);
  ASSERT_TRUE(m6);
  EXPECT_EQ(m6->endpoint, 6);
}

TEST_F(Book, RefusesWhatAnswersNoRequestOfOurs) {
  const Bytes request = send(t0_);
  Bytes otherId = request;
  // The checksum is left stale here: replyTo makes a new one for the reply, and the report is to
  // be refused for its identifier.
  otherId[5] ^= 1;
  Bytes otherSeq = request;
  otherSeq[7] ^= 1;
  Bytes marked = request;
  // Overwrites 6 of the 14 data bytes. In a report that quotes 8 bytes, the data is not visible
  // and the changed checksum is the sole trace of it.
  std::memcpy(marked.data() + 8, "MARKED", 6);
  checksum(marked);
  // `after` is the age of the request when the datagram arrives.
  const struct {
    const char* what;
    Bytes datagram;
    seconds after;
  } cases[] = {
      {"another identifier", datagram(kDest, kClient, replyTo(otherId)), seconds(0)},
      {"another sequence", datagram(kDest, kClient, replyTo(otherSeq)), seconds(0)},
      {"another payload", datagram(kDest, kClient, replyTo(marked)), seconds(0)},
      {"another source", datagram(kRouter, kClient, replyTo(request)), seconds(0)},
      {"past the window", datagram(kDest, kClient, replyTo(request)), seconds(61)},
      {"an echo request", datagram(kDest, kClient, request), seconds(0)},
      {"a report quoting another identifier",
       datagram(kRouter, kClient, reportOf(icmp::kTimeExceeded, otherId, kDest)), seconds(0)},
      {"a report quoting another checksum",
       datagram(kRouter, kClient, reportOf(icmp::kTimeExceeded, marked, kDest)), seconds(0)},
      {"a report quoting another destination",
       datagram(kRouter, kClient, reportOf(icmp::kTimeExceeded, request, kRouter)), seconds(0)},
      {"a report past the window",
       datagram(kRouter, kClient, reportOf(icmp::kTimeExceeded, request, kDest)), seconds(61)},
      {"a redirect", datagram(kRouter, kClient, reportOf(5, request, kDest)), seconds(0)},
  };
  // One request serves all the cases: each differs from a good answer in one respect, so a failure
  // names the check that let it by.
  for (const auto& c : cases)
    EXPECT_FALSE(book_.match(c.datagram.data(), c.datagram.size(), t0_ + c.after)) << c.what;
}

// A report must look as if it quoted what the endpoint itself sent, so identifier, sequence number
// and checksum inside the quote are all put back.
TEST_F(Book, AReportQuotesTheEndpointsRequest) {
  order_.identifier = 0x4242;
  order_.sequence = 7;
  for (const uint8_t type : {icmp::kTimeExceeded, icmp::kDestinationUnreachable}) {
    // A new request for each type, since an answer that counted uses its request up.
    const Bytes request = send(t0_, 3);
    const Bytes in = datagram(kRouter, kClient, reportOf(type, request, kDest));
    const auto m = book_.match(in.data(), in.size(), t0_);
    // Cast to int because a uint8_t would be printed as a character.
    ASSERT_TRUE(m) << int(type);
    EXPECT_EQ(m->endpoint, 3);
    const uint8_t* report = m->datagram.data() + 20;
    EXPECT_EQ(icmp::internetChecksum(report, m->datagram.size() - 20), 0);
    // Past the report's own 8-byte header and the quoted IP header of 20 bytes lies the quoted
    // echo header.
    const uint8_t* quoted = report + 8 + 20;
    EXPECT_EQ(quoted[4] << 8 | quoted[5], 0x4242);
    EXPECT_EQ(quoted[6] << 8 | quoted[7], 7);
    // The endpoint's own request had this checksum.
    Bytes own(8, 0);
    // Rebuilds the request without a nonce. With zero data the words add up to 0x0800 + 0x4242 +
    // 0x0007 = 0x4A49, so the checksum is the complement, 0xB5B6.
    own[0] = 8;
    own[4] = 0x42, own[5] = 0x42, own[7] = 7;
    own.insert(own.end(), data_.begin(), data_.end());
    checksum(own);
    EXPECT_EQ(Bytes(quoted, quoted + 8), Bytes(own.begin(), own.begin() + 8));
  }
}

TEST_F(Book, ForgetsRequestsPastTheWindow) {
  send(t0_);
  send(t0_ + seconds(30));
  EXPECT_EQ(book_.size(), 2u);
  // The first request is now 61 seconds old and goes; the second is 31 seconds old and stays,
  // which with the new one makes two.
  send(t0_ + seconds(61));
  EXPECT_EQ(book_.size(), 2u) << "the first has gone";
  // The remaining two are 170 and 139 seconds old, so just the new one is left.
  send(t0_ + seconds(200));
  EXPECT_EQ(book_.size(), 1u);
}

// An answer counts only with the nonce of the request it answers, and only
// once: replaying what another user read does not count again.
TEST_F(Book, ForgedReplayedAndQuotedAnswersNeedTheNonce) {
  // The full request: header, 14 bytes of data, nonce.
  const size_t whole = 8 + 14 + 8;
  const struct {
    const char* what;
    // A plain function pointer, so the lambdas below must not capture. They can still use `whole`,
    // a constant whose value is known when compiling.
    Bytes (*make)(const Bytes& request);
    bool counts;
  } cases[] = {
      {"the reply", [](const Bytes& r) { return datagram(kDest, kClient, replyTo(r)); }, true},
      {"a reply with another nonce",
       [](const Bytes& r) { return datagram(kDest, kClient, replyTo(otherNonce(r))); }, false},
      {"a report quoting the header",
       [](const Bytes& r) { return datagram(kRouter, kClient, reportOf(11, r, kDest)); }, true},
      {"a report quoting all of it",
       [](const Bytes& r) { return datagram(kRouter, kClient, reportOf(11, r, kDest, whole)); },
       true},
      {"a report quoting the header of another nonce",
       [](const Bytes& r) {
         // The quote stops before the nonce. Changing one nonce byte changes the recomputed
         // checksum, and that is in the quoted header.
         return datagram(kRouter, kClient, reportOf(11, otherNonce(r), kDest));
       },
       false},
      {"a report quoting another nonce whose checksum is ours",
       [](const Bytes& r) {
         // The checksum is deliberately not recomputed: the quoted header equals that of the real
         // request, and only the quoted nonce itself gives the forgery away.
         Bytes forged = r;
         forged.back() ^= 0x5A;
         return datagram(kRouter, kClient, reportOf(11, forged, kDest, whole));
       },
       false},
  };
  for (const auto& c : cases) {
    const Bytes request = send(t0_);
    const Bytes in = c.make(request);
    EXPECT_EQ(bool(book_.match(in.data(), in.size(), t0_)), c.counts) << c.what;
    const Bytes reply = datagram(kDest, kClient, replyTo(request));
    // The genuine reply comes second each time. It must fail if the first answer counted, and must
    // still count if the first was refused.
    EXPECT_EQ(bool(book_.match(reply.data(), reply.size(), t0_)), !c.counts)
        << c.what << ": a request counts once, and a forgery spends nothing";
  }
}

TEST_F(Book, AQuoteComesBackWithoutTheNonce) {
  const Bytes request = send(t0_);
  const Bytes in = datagram(kRouter, kClient, reportOf(11, request, kDest, request.size()));
  const auto m = book_.match(in.data(), in.size(), t0_);
  ASSERT_TRUE(m);
  // In come 20 + 8 + 20 + 30 = 78 bytes, out go 70.
  ASSERT_EQ(m->datagram.size(), in.size() - 8);
  const uint8_t* d = m->datagram.data();
  EXPECT_EQ(icmp::loadBe16(d + 2), m->datagram.size());
  EXPECT_EQ(icmp::internetChecksum(d, 20), 0);
  // The report's checksum covers the quote, so cutting the nonce and mending the quoted headers
  // changes it as well.
  EXPECT_EQ(icmp::internetChecksum(d + 20, m->datagram.size() - 20), 0);
  const uint8_t* quotedIp = d + 28;
  // The quoted header said 50 on the way in; left so, the endpoint would see a length it never
  // sent.
  EXPECT_EQ(icmp::loadBe16(quotedIp + 2), 20 + 8 + 14) << "as the endpoint's request was";
  EXPECT_EQ(icmp::internetChecksum(quotedIp, 20), 0);
  EXPECT_EQ(Bytes(quotedIp + 28, d + m->datagram.size()), data_);
}

TEST_F(Book, AnEchoWithoutDataStillCarriesANonce) {
  order_.data = nullptr;
  order_.dataLen = 0;
  const Bytes request = send(t0_);
  ASSERT_EQ(request.size(), 16u);
  // Tried before the genuine reply: a refused forgery must leave the request open.
  const Bytes forged = datagram(kDest, kClient, replyTo(otherNonce(request)));
  EXPECT_FALSE(book_.match(forged.data(), forged.size(), t0_));
  const Bytes in = datagram(kDest, kClient, replyTo(request));
  const auto m = book_.match(in.data(), in.size(), t0_);
  ASSERT_TRUE(m);
  // An IP header and a bare echo header remain.
  EXPECT_EQ(m->datagram.size(), 28u);
}

// The same for ICMPv6, whose checksum covers addresses the message does
// not carry.
TEST(Book6, ForgedAndReplayedAnswersNeedTheNonce) {
  const icmp6::Address client = {0x20, 0x01, 0x0d, 0xb8, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  icmp6::Address dest = client, router = client;
  dest[15] = 2;
  router[15] = 3;
  EchoBook book(kOurs, 10);
  const Bytes data = {1, 2, 3, 4};
  helper::EchoOrder order;
  order.identifier = 0x0102;
  order.sequence = 3;
  order.data = data.data();
  order.dataLen = data.size();
  const auto t0 = Clock::now();
  // Sends one request. The checksum is filled in here because it covers both addresses, and build6
  // is given neither.
  auto sent = [&] {
    const EchoBook::Request r = book.build6(order);
    book.record6(r, 5, dest.data(), order, t0);
    Bytes m = r.message;
    icmp::storeBe16(m.data() + 2, icmp6::checksum(client, dest, m.data(), m.size()));
    return m;
  };
  // The reply travels the other way, so its checksum is taken from `dest` to `client`.
  auto reply = [&](Bytes m) {
    m[0] = icmp6::kEchoReply;
    m[2] = m[3] = 0;
    icmp::storeBe16(m.data() + 2, icmp6::checksum(dest, client, m.data(), m.size()));
    return m;
  };
  // A report from the router that quotes the whole request behind an IPv6 header of 40 bytes. The
  // outer checksum comes last because it covers the quote.
  auto report = [&](const Bytes& request) {
    Bytes m(8 + 40);
    m[0] = icmp6::kTimeExceeded;
    icmp6::writeIpv6Header(m.data() + 8, request.size(), 1, client, dest);
    m.insert(m.end(), request.begin(), request.end());
    icmp::storeBe16(m.data() + 2, icmp6::checksum(router, client, m.data(), m.size()));
    return m;
  };
  // Changes the nonce and makes the checksum right again, so that a refusal cannot be put down to
  // a broken checksum.
  auto renonced = [&](Bytes m) {
    m.back() ^= 0x5A;
    m[2] = m[3] = 0;
    icmp::storeBe16(m.data() + 2, icmp6::checksum(client, dest, m.data(), m.size()));
    return m;
  };

  Bytes request = sent();
  Bytes forged = reply(renonced(request));
  EXPECT_FALSE(book.match6(forged.data(), forged.size(), dest.data(), t0)) << "another nonce";
  const Bytes good = reply(request);
  const auto m = book.match6(good.data(), good.size(), dest.data(), t0);
  ASSERT_TRUE(m);
  // The reply had 8 + 4 + 8 = 20 bytes; the nonce is gone and the endpoint's 4 bytes of data stay.
  ASSERT_EQ(m->datagram.size(), 8u + 4);
  EXPECT_EQ(icmp::loadBe16(m->datagram.data() + 4), 0x0102);
  EXPECT_EQ(icmp6::checksum(dest, client, m->datagram.data(), m->datagram.size()), 0)
      << "the checksum mended for what is handed on";
  EXPECT_FALSE(book.match6(good.data(), good.size(), dest.data(), t0)) << "a replay";

  // The first request was spent by the good reply, so the reports need one of their own.
  request = sent();
  forged = report(renonced(request));
  EXPECT_FALSE(book.match6(forged.data(), forged.size(), router.data(), t0))
      << "a quote of another nonce";
  const Bytes quoted = report(request);
  const auto q = book.match6(quoted.data(), quoted.size(), router.data(), t0);
  ASSERT_TRUE(q);
  ASSERT_EQ(q->datagram.size(), quoted.size() - 8);
  // The payload length sits at byte 4 of the quoted IPv6 header, which begins after the report's 8
  // bytes. It was 20 with the nonce.
  EXPECT_EQ(icmp::loadBe16(q->datagram.data() + 8 + 4), 8 + 4) << "the quoted payload length";
  EXPECT_EQ(icmp6::checksum(router, client, q->datagram.data(), q->datagram.size()), 0);
}

}  // namespace

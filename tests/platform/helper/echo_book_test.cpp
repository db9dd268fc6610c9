// What of the raw socket's traffic the helper hands on: only answers to its
// own requests, within the match window, wearing the identifier and
// sequence number the endpoint sent; and the rate limit.
#include "platform/helper/echo_book.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/wire/icmp_parse.h"

namespace {

using namespace platform;
using helper::Clock;
using helper::EchoBook;
using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr uint16_t kOurs = 0x5151;
const uint32_t kDest = inet_addr("10.213.4.2");
const uint32_t kRouter = inet_addr("10.213.2.2");
const uint32_t kClient = inet_addr("10.213.1.1");

Bytes datagram(uint32_t from, uint32_t to, const Bytes& icmpMessage) {
  Bytes d(icmp::kIpHeaderSize + icmpMessage.size());
  icmp::writeIpHeader(d.data(), d.size(), 60, from, to);
  std::memcpy(d.data() + icmp::kIpHeaderSize, icmpMessage.data(), icmpMessage.size());
  return d;
}

void checksum(Bytes& m) {
  m[2] = m[3] = 0;
  const uint16_t sum = icmp::internetChecksum(m.data(), m.size());
  m[2] = static_cast<uint8_t>(sum >> 8);
  m[3] = static_cast<uint8_t>(sum);
}

Bytes replyTo(const Bytes& request) {
  Bytes r = request;
  r[0] = icmp::kEchoReply;
  checksum(r);
  return r;
}

// A router's report quoting `request` as sent to `to`.
Bytes reportOf(uint8_t type, const Bytes& request, uint32_t to) {
  Bytes quotedIp(icmp::kIpHeaderSize);
  icmp::writeIpHeader(quotedIp.data(), icmp::kIpHeaderSize + request.size(), 1, kClient, to);
  Bytes m(8 + icmp::kIpHeaderSize + 8, 0);
  m[0] = type;
  std::memcpy(m.data() + 8, quotedIp.data(), icmp::kIpHeaderSize);
  std::memcpy(m.data() + 8 + icmp::kIpHeaderSize, request.data(), 8);
  checksum(m);
  return m;
}

class Book : public ::testing::Test {
 protected:
  Book() : book_(kOurs, 0xFFFE) {
    order_.ttl = 3;
    order_.identifier = 0;  // as the raw-socket pages send it
    order_.sequence = 0;
    order_.data = data_.data();
    order_.dataLen = data_.size();
  }

  Bytes send(Clock::time_point at, uint16_t endpoint = 4) {
    const EchoBook::Request r = book_.build(order_);
    book_.record(r, endpoint, kDest, order_, at);
    return r.message;
  }

  const Bytes data_ = Bytes(14, 0);
  helper::EchoOrder order_;
  EchoBook book_;
  const Clock::time_point t0_ = Clock::now();
};

TEST_F(Book, RequestsCarryTheHelpersIdentifierANewSequenceAndAGoodChecksum) {
  const Bytes first = send(t0_);
  const Bytes second = send(t0_);
  ASSERT_EQ(first.size(), 22u);
  EXPECT_EQ(first[0], icmp::kEchoRequest);
  EXPECT_EQ(first[4] << 8 | first[5], kOurs);
  EXPECT_EQ(first[6] << 8 | first[7], 0xFFFE);
  EXPECT_EQ(second[6] << 8 | second[7], 0xFFFF);
  EXPECT_EQ(icmp::internetChecksum(first.data(), first.size()), 0);
  EXPECT_EQ(Bytes(first.begin() + 8, first.end()), data_);
}

TEST_F(Book, AReplyComesBackAsTheEndpointsOwn) {
  const Bytes request = send(t0_, 9);
  const Bytes in = datagram(kDest, kClient, replyTo(request));
  const auto m = book_.match(in.data(), in.size(), t0_ + seconds(59));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->endpoint, 9);
  ASSERT_EQ(m->datagram.size(), 42u);
  const uint8_t* reply = m->datagram.data() + 20;
  EXPECT_EQ(reply[0], icmp::kEchoReply);
  EXPECT_EQ(reply[4] << 8 | reply[5], 0) << "the endpoint's identifier";
  EXPECT_EQ(reply[6] << 8 | reply[7], 0) << "the endpoint's sequence number";
  EXPECT_EQ(icmp::internetChecksum(reply, 22), 0);
  EXPECT_EQ(Bytes(m->datagram.begin(), m->datagram.begin() + 20),
            Bytes(in.begin(), in.begin() + 20))
      << "the IP header as received";
}

TEST_F(Book, RefusesWhatAnswersNoRequestOfOurs) {
  const Bytes request = send(t0_);
  Bytes otherId = request;
  otherId[5] ^= 1;
  Bytes otherSeq = request;
  otherSeq[7] ^= 1;
  Bytes marked = request;
  std::memcpy(marked.data() + 8, "MARKED", 6);
  checksum(marked);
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
  for (const auto& c : cases)
    EXPECT_FALSE(book_.match(c.datagram.data(), c.datagram.size(), t0_ + c.after)) << c.what;
}

TEST_F(Book, AReportQuotesTheEndpointsRequest) {
  order_.identifier = 0x4242;
  order_.sequence = 7;
  for (const uint8_t type : {icmp::kTimeExceeded, icmp::kDestinationUnreachable}) {
    const Bytes request = send(t0_, 3);
    const Bytes in = datagram(kRouter, kClient, reportOf(type, request, kDest));
    const auto m = book_.match(in.data(), in.size(), t0_);
    ASSERT_TRUE(m) << int(type);
    EXPECT_EQ(m->endpoint, 3);
    const uint8_t* report = m->datagram.data() + 20;
    EXPECT_EQ(icmp::internetChecksum(report, m->datagram.size() - 20), 0);
    const uint8_t* quoted = report + 8 + 20;
    EXPECT_EQ(quoted[4] << 8 | quoted[5], 0x4242);
    EXPECT_EQ(quoted[6] << 8 | quoted[7], 7);
    // The endpoint's own request had this checksum.
    Bytes own(8, 0);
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
  send(t0_ + seconds(61));
  EXPECT_EQ(book_.size(), 2u) << "the first has gone";
  send(t0_ + seconds(200));
  EXPECT_EQ(book_.size(), 1u);
}

TEST(RateLimit, ABurstOf30ThenAHundredASecond) {
  const auto t0 = Clock::now();
  helper::TokenBucket bucket(helper::kRatePerSecond, helper::kBurst, t0);
  int granted = 0;
  for (int i = 0; i < 100; ++i) granted += bucket.take(t0);
  EXPECT_EQ(granted, 30);
  EXPECT_FALSE(bucket.take(t0 + milliseconds(5)));
  EXPECT_TRUE(bucket.take(t0 + milliseconds(11)));
  // Over the next second, asked every millisecond: the rate and no more.
  granted = 0;
  for (int ms = 12; ms < 1012; ++ms) granted += bucket.take(t0 + milliseconds(ms));
  EXPECT_GE(granted, 99);
  EXPECT_LE(granted, 101);
  // A long pause fills the bucket to its burst, not beyond.
  granted = 0;
  for (int i = 0; i < 100; ++i) granted += bucket.take(t0 + seconds(60));
  EXPECT_EQ(granted, 30);
}

}  // namespace

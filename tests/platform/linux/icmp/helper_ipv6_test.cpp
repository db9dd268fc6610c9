// The helper's IPv6 endpoints, for real, on loopback in a network namespace
// of the test's own: echo replies and unreachable reports come back as the
// endpoint's own request would have got them, checksums included, and
// destinations that are no single host are refused.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/icmp/icmp_helper_endpoint.h"
#include "platform/wire/icmp_parse.h"
#include "platform/wire/icmp_parse_v6.h"
#include "tests/support/privilege.h"

namespace {

using namespace platform;
using Bytes = std::vector<uint8_t>;

// SetUp gives this address to loopback and has the firewall reject echo requests to it, so an
// unreachable report can be had without a second machine.
constexpr const char* kRejectingHost = "fd99::3";

// A bad literal only records a failure; the caller still gets an address built from the buffer.
IpAddress v6(const char* text) {
  uint8_t bytes[16] = {};
  EXPECT_EQ(inet_pton(AF_INET6, text, bytes), 1) << text;
  return IpAddress::ipv6(bytes);
}

icmp6::Address bytesOf(const IpAddress& a) {
  icmp6::Address out{};
  std::memcpy(out.data(), a.bytes, 16);
  return out;
}

bool shell(const std::string& command) {
  return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

// Twenty bytes: the 8-byte header, then a payload running from 59 at byte 8 to 136 at byte 19, so
// a shifted or cut copy shows. The checksum field stays zero.
Bytes echoRequest(uint16_t id, uint16_t seq) {
  Bytes m(20, 0);
  m[0] = icmp6::kEchoRequest;
  m[4] = static_cast<uint8_t>(id >> 8);
  m[5] = static_cast<uint8_t>(id);
  m[6] = static_cast<uint8_t>(seq >> 8);
  m[7] = static_cast<uint8_t>(seq);
  for (size_t i = 8; i < m.size(); ++i) m[i] = static_cast<uint8_t>(i * 7 + 3);
  return m;
}

// The message comes by value, so clearing its checksum field, which must count as zero in the sum,
// leaves the caller's bytes alone. The addresses are needed because ICMPv6 sums a pseudo-header
// too.
uint16_t checksumOf(const icmp6::Address& from, const icmp6::Address& to, Bytes message) {
  message[2] = message[3] = 0;
  return icmp6::checksum(from, to, message.data(), message.size());
}

class HelperIpv6 : public ::testing::Test {
 protected:
  void SetUp() override {
    // Holds the first failure; each later step runs only while it is empty. That keeps the
    // commands below from changing the machine's real network when unshare fails.
    std::string why;
    if (geteuid() != 0) why = "needs root to make a network namespace";
    if (why.empty() && unshare(CLONE_NEWNET) != 0) why = std::strerror(errno);
    // Order matters: a new namespace starts with loopback down, and nft needs the table before the
    // chain and the chain before the rule.
    const std::string steps[] = {
        "ip link set lo up",
        std::string("ip -6 addr add ") + kRejectingHost + "/128 dev lo",
        "nft add table ip6 helper6",
        "nft add chain ip6 helper6 in '{ type filter hook input priority 0; }'",
        std::string("nft add rule ip6 helper6 in ip6 daddr ") + kRejectingHost +
            " icmpv6 type echo-request reject with icmpv6 type admin-prohibited",
    };
    for (const std::string& step : steps)
      if (why.empty() && !shell(step)) why = "set-up step failed: " + step;
    REQUIRE_LAB(why.empty(), why);
    setenv("NETSONDE_ICMP_HELPER", NETSONDE_TEST_HELPER, 1);
  }

  // May return null after recording the failure, so callers assert on the result before using it.
  std::unique_ptr<IcmpEndpoint> open() {
    int err = 0;
    auto e = IcmpHelperEndpoint::open(&err, AF_INET6);
    EXPECT_NE(e, nullptr) << "errno " << err;
    if (e) {
      EXPECT_EQ(e->family(), AF_INET6);
    }
    return e;
  }

  // The next message, with its sender.
  Bytes receive(IcmpEndpoint& e, IpAddress* from, int ms = 5000) {
    pollfd p{e.pollFd(), POLLIN, 0};
    // A timeout and a poll error both give an empty message, as does a failed receive below.
    if (poll(&p, 1, ms) != 1) return {};
    Bytes buf(1500);
    const ssize_t n = e.recvFrom(buf.data(), buf.size(), from);
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buf;
  }
};

TEST_F(HelperIpv6, EchoReplyComesBackWithOurIdentifierAndAValidChecksum) {
  auto e = open();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->connect(v6("::1")), 0);
  const Bytes request = echoRequest(0x6A6B, 77);
  ASSERT_EQ(e->send(request.data(), request.size()), 20);
  IpAddress from;
  const Bytes reply = receive(*e, &from);
  ASSERT_EQ(reply.size(), request.size()) << "the ICMPv6 message alone";
  EXPECT_EQ(from, v6("::1"));
  EXPECT_EQ(reply[0], icmp6::kEchoReply);
  EXPECT_EQ(reply[4] << 8 | reply[5], 0x6A6B);
  EXPECT_EQ(reply[6] << 8 | reply[7], 77);
  EXPECT_EQ(Bytes(reply.begin() + 8, reply.end()), Bytes(request.begin() + 8, request.end()));
  // Both ends are ::1, so the sum is recomputed over the reply as delivered, with the identifier
  // already checked above.
  EXPECT_EQ(icmp::loadBe16(reply.data() + 2),
            checksumOf(bytesOf(v6("::1")), bytesOf(v6("::1")), reply));
  // Read without polling first: an endpoint with nothing queued answers at once instead of
  // blocking.
  uint8_t more[64];
  EXPECT_EQ(e->recv(more, sizeof more), -EAGAIN) << "one reply, nothing else";
}

TEST_F(HelperIpv6, AReportQuotesTheRequestTheEndpointSent) {
  auto e = open();
  ASSERT_NE(e, nullptr);
  // An unusual value, so that finding it in the quoted header below can't be a default.
  EXPECT_EQ(e->setTtl(9), 0);
  const Bytes request = echoRequest(0x0102, 5);
  ASSERT_EQ(e->sendTo(request.data(), request.size(), v6(kRejectingHost)), 20);
  IpAddress from;
  const Bytes report = receive(*e, &from);
  // The ICMPv6 header, the quoted IPv6 header and the whole request: 8 + 40 + 20 = 68 bytes.
  ASSERT_GE(report.size(), 8u + 40u + request.size());
  EXPECT_EQ(report[0], icmp6::kDestinationUnreachable);
  EXPECT_EQ(report[1], 1) << "administratively prohibited";
  const icmp6::QuotedEcho quote = icmp6::quotedEcho(report.data(), report.size());
  ASSERT_EQ(quote.offset, 48u);
  EXPECT_EQ(quote.destination, bytesOf(v6(kRejectingHost)));
  const Bytes quoted(report.begin() + 48, report.begin() + 48 + static_cast<long>(request.size()));
  EXPECT_EQ(quoted[4] << 8 | quoted[5], 0x0102) << "the endpoint's identifier";
  EXPECT_EQ(quoted[6] << 8 | quoted[7], 5);
  // Byte 7 of an IPv6 header is the hop limit; no router lies on loopback to lower it.
  EXPECT_EQ(report[8 + 7], 9) << "the hop limit it was sent with";
  icmp6::Address source{};
  // The test never chose a source address, so it is taken from bytes 8 to 23 of the quoted IPv6
  // header.
  std::memcpy(source.data(), report.data() + 8 + 8, 16);
  EXPECT_EQ(icmp::loadBe16(quoted.data() + 2), checksumOf(source, quote.destination, request))
      << "the checksum the endpoint's own request would have had";
  // This sum covers the quoted bytes as well, so it must fit the quote exactly as the endpoint
  // delivered it.
  EXPECT_EQ(icmp::loadBe16(report.data() + 2), checksumOf(bytesOf(from), source, report));
}

TEST_F(HelperIpv6, DestinationsThatAreNoSingleHostAreRefused) {
  auto e = open();
  ASSERT_NE(e, nullptr);
  const Bytes request = echoRequest(1, 1);
  // Two multicast groups, the unspecified address and an IPv4-mapped one. sendTo reports a refusal
  // as a negative errno, connect as a positive one.
  for (const char* text : {"ff02::1", "ff05::2", "::", "::ffff:127.0.0.1"}) {
    EXPECT_EQ(e->sendTo(request.data(), request.size(), v6(text)), -EACCES) << text;
    EXPECT_EQ(e->connect(v6(text)), EACCES) << text;
  }
  EXPECT_EQ(e->bind(v6("ff02::1")), EADDRNOTAVAIL);
  EXPECT_EQ(e->send(request.data(), request.size()), -EDESTADDRREQ) << "still not connected";
  EXPECT_EQ(e->sendTo(request.data(), request.size(), IpAddress(inet_addr("127.0.0.1"))),
            -EAFNOSUPPORT);
  // Only the type byte differs from the valid request, so the refusal can come from nothing else.
  Bytes v4Request = request;
  v4Request[0] = icmp::kEchoRequest;
  EXPECT_EQ(e->sendTo(v4Request.data(), v4Request.size(), v6("::1")), -EINVAL)
      << "an IPv4 echo request on an IPv6 endpoint";
  EXPECT_EQ(e->sendTo(request.data(), request.size(), v6("::1")), 20) << "a host still is one";
}

TEST_F(HelperIpv6, BothFamiliesShareOneHelperAndEachHearsOnlyItsOwn) {
  int err = 0;
  auto four = IcmpHelperEndpoint::open(&err, AF_INET);
  auto six = open();
  ASSERT_TRUE(four && six);
  Bytes request4 = echoRequest(3, 3);
  request4[0] = icmp::kEchoRequest;
  // Summed while bytes 2 and 3 are still zero; ICMP over IPv4 has no pseudo-header, so the message
  // alone is enough.
  const uint16_t sum = icmp::internetChecksum(request4.data(), request4.size());
  icmp::storeBe16(request4.data() + 2, sum);
  ASSERT_EQ(four->sendTo(request4.data(), request4.size(), IpAddress(inet_addr("127.0.0.1"))), 20);
  const Bytes request6 = echoRequest(4, 4);
  ASSERT_EQ(six->sendTo(request6.data(), request6.size(), v6("::1")), 20);
  IpAddress from;
  const Bytes got6 = receive(*six, &from);
  ASSERT_EQ(got6.size(), 20u);
  EXPECT_EQ(got6[0], icmp6::kEchoReply);
  const Bytes got4 = receive(*four, &from);
  // 20 bytes of IPv4 header plus the 20-byte message, which puts the ICMP type at offset 20.
  ASSERT_EQ(got4.size(), 40u) << "an IPv4 datagram, header first";
  EXPECT_EQ(got4[20], icmp::kEchoReply);
  // The IPv4 reply has already been read from its own endpoint, so a stray copy would have had
  // time to arrive here.
  EXPECT_TRUE(receive(*six, &from, 300).empty()) << "the IPv4 reply is not the IPv6 endpoint's";
}

}  // namespace

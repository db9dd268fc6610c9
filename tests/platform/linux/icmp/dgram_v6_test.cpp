// Unprivileged ICMPv6 sockets made to look like raw ICMPv6 sockets: replies
// with the identifier we sent and their sender, and the reports of the
// error queue as the messages the routers sent. On loopback, in a network
// namespace of the test's own where ping_group_range admits everybody.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/icmp/icmp_dgram_endpoint.h"
#include "platform/wire/icmp_parse_v6.h"
#include "tests/support/privilege.h"

namespace {

using platform::IcmpDgramEndpoint;
using platform::IcmpEndpoint;
using platform::IpAddress;
using Bytes = std::vector<uint8_t>;

IpAddress v6(const char* text) {
  uint8_t b[16];
  ::inet_pton(AF_INET6, text, b);
  return IpAddress::ipv6(b);
}

bool enterOwnNetwork(std::string* why) {
  if (geteuid() != 0) {
    *why = "needs root to make a network namespace";
    return false;
  }
  if (unshare(CLONE_NEWNET) != 0) {
    *why = std::string("unshare: ") + std::strerror(errno);
    return false;
  }
  const char* steps[] = {
      "ip link set lo up",
      "echo '0 2147483647' > /proc/sys/net/ipv4/ping_group_range",
      "ip -6 addr add fd99::4/128 dev lo nodad",
      "nft add table ip6 unpriv6",
      "nft add chain ip6 unpriv6 in '{ type filter hook input priority 0; }'",
      ("nft add rule ip6 unpriv6 in ip6 daddr fd99::4 icmpv6 type echo-request reject with "
       "icmpv6 type addr-unreachable"),
  };
  for (const char* step : steps)
    if (std::system(("{ " + std::string(step) + "; } >/dev/null 2>&1").c_str()) != 0) {
      *why = std::string("set-up step failed: ") + step;
      return false;
    }
  return true;
}

Bytes echoRequest(uint16_t id, uint16_t seq) {
  return {128, 0, 0, 0, uint8_t(id >> 8), uint8_t(id), uint8_t(seq >> 8), uint8_t(seq), 1, 2, 3, 4,
          5,   6, 7, 8};
}

bool readable(const IcmpEndpoint& e, int ms) {
  pollfd p{e.pollFd(), POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
}

class Dgram6 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    const bool ok = enterOwnNetwork(&why);
    REQUIRE_LAB(ok, why);
  }
  std::unique_ptr<IcmpEndpoint> open() {
    int err = 0;
    auto e = IcmpDgramEndpoint::open(&err, AF_INET6);
    EXPECT_NE(e, nullptr) << "errno " << err;
    return e;
  }
  Bytes receive(IcmpEndpoint& e, IpAddress* from) {
    Bytes b(2048);
    const ssize_t n = e.recvFrom(b.data(), b.size(), from);
    b.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return b;
  }
};

TEST_F(Dgram6, EchoReplyIsTheMessageAloneWithOurIdentifierAndItsSender) {
  auto e = open();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->family(), AF_INET6);
  EXPECT_EQ(e->connect(v6("::1")), 0);
  EXPECT_EQ(e->setTtl(9), 0);
  const Bytes request = echoRequest(0x5EED, 3);
  ASSERT_EQ(e->send(request.data(), request.size()), 16);
  ASSERT_TRUE(readable(*e, 5000));
  IpAddress from;
  const Bytes m = receive(*e, &from);
  ASSERT_EQ(m.size(), request.size());
  EXPECT_EQ(m[0], platform::icmp6::kEchoReply);
  EXPECT_EQ(m[4] << 8 | m[5], 0x5EED) << "the identifier we sent, not the kernel's";
  EXPECT_EQ(m[6] << 8 | m[7], 3);
  EXPECT_TRUE(from.sameHost(v6("::1")));
  EXPECT_EQ(platform::icmp6::checksum(
                platform::icmp6::Address{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                platform::icmp6::Address{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, m.data(),
                m.size()),
            0)
      << "the checksum follows the identifier";
  EXPECT_EQ(e->recv(nullptr, 0), -EAGAIN) << "one reply, nothing else";
}

TEST_F(Dgram6, AReportReachesAnUnconnectedEndpointAsTheRoutersMessage) {
  auto sender = open();
  auto receiver = open();
  ASSERT_TRUE(sender && receiver);
  const Bytes request = echoRequest(0x0001, 7);
  ASSERT_EQ(sender->sendTo(request.data(), request.size(), v6("fd99::4")), 16);
  ASSERT_TRUE(readable(*receiver, 5000));
  IpAddress from;
  const Bytes m = receive(*receiver, &from);
  ASSERT_GE(m.size(), 8u + 40u + 8u);
  EXPECT_EQ(m[0], platform::icmp6::kDestinationUnreachable);
  EXPECT_EQ(m[1], 3) << "address unreachable";
  EXPECT_TRUE(from.sameHost(v6("fd99::4"))) << "the offender";
  const auto q = platform::icmp6::quotedEcho(m.data(), m.size());
  ASSERT_NE(q.offset, 0u);
  EXPECT_EQ(std::memcmp(q.destination.data(), v6("fd99::4").bytes, 16), 0);
  EXPECT_EQ(m[q.offset + 4] << 8 | m[q.offset + 5], 0x0001) << "our identifier in the quote";
  EXPECT_EQ(m[q.offset + 6] << 8 | m[q.offset + 7], 7);
  // The report does not spoil the next send.
  EXPECT_EQ(sender->sendTo(request.data(), request.size(), v6("fd99::4")), 16);
}

TEST_F(Dgram6, AddressesOfTheOtherFamilyAreRefused) {
  auto e = open();
  ASSERT_NE(e, nullptr);
  const Bytes request = echoRequest(1, 1);
  EXPECT_EQ(e->connect(IpAddress(htonl(INADDR_LOOPBACK))), EAFNOSUPPORT);
  EXPECT_EQ(e->sendTo(request.data(), request.size(), IpAddress(htonl(INADDR_LOOPBACK))),
            -EAFNOSUPPORT);
  EXPECT_EQ(e->setTtl(0), EINVAL);
}

}  // namespace

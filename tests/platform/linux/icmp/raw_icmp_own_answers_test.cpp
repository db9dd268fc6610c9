// Raw ICMP and ICMPv6 sockets of the layer give a run only the answers to
// this process's own requests. Another program stands beside them: a plain
// raw socket of the test's that pings loopback too, and forges reports.
// Each test runs in a network namespace of its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/linux/icmp/raw_icmp_endpoint.h"
#include "platform/linux/system_calls.h"
#include "platform/wire/icmp_parse.h"
#include "tests/platform/linux/layer_fixture.h"
#include "tests/platform/linux/private_net.h"
#include "tests/support/privilege.h"

namespace {

using namespace platform_test;
using platform::SOCKET;
using platform::SocketSet;
using platform::TimeVal;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kPageId = 0x5EED;
constexpr uint16_t kForeignId = 0x1234;

#define ENTER_PRIVATE_NETWORK()                  \
  do {                                           \
    std::string why;                             \
    REQUIRE_LAB(enterPrivateNetwork(&why), why); \
  } while (0)

Bytes echo(uint8_t type, uint16_t id, uint16_t seq, bool checksum = true) {
  Bytes m = {type,
             0,
             0,
             0,
             uint8_t(id >> 8),
             uint8_t(id),
             uint8_t(seq >> 8),
             uint8_t(seq),
             'n',
             'e',
             't',
             's',
             'o',
             'n',
             'd',
             'e',
             0,
             1,
             2,
             3,
             4,
             5};
  if (checksum)
    platform::icmp::storeBe16(m.data() + 2, platform::icmp::internetChecksum(m.data(), m.size()));
  return m;
}

uint16_t be16(const uint8_t* p) { return platform::icmp::loadBe16(p); }

// Another program on the same host: a raw socket without any filter.
class OtherProgram {
 public:
  explicit OtherProgram(int family)
      : family_(family),
        fd_(::socket(family, SOCK_RAW | SOCK_CLOEXEC,
                     family == AF_INET6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP})) {}
  ~OtherProgram() { ::close(fd_); }
  bool ok() const { return fd_ >= 0; }

  void sendToLoopback(const Bytes& message) {
    if (family_ == AF_INET6) {
      sockaddr_in6 to{};
      to.sin6_family = AF_INET6;
      to.sin6_addr = in6addr_loopback;
      ::sendto(fd_, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    } else {
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::sendto(fd_, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
  }

  // The next IPv4 datagram of `type` that it hears within a second.
  Bytes next(uint8_t type) {
    const auto end = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < end) {
      uint8_t buf[2048];
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 28 && buf[20] == type) return Bytes(buf, buf + n);
    }
    return {};
  }

 private:
  int family_;
  int fd_;
};

// A time-exceeded report that quotes `request` (an IPv4 datagram).
Bytes timeExceededQuoting(const Bytes& request) {
  Bytes m(8 + 28, 0);
  m[0] = 11;
  std::copy(request.begin(), request.begin() + 28, m.begin() + 8);
  platform::icmp::storeBe16(m.data() + 2, platform::icmp::internetChecksum(m.data(), m.size()));
  return m;
}

class OwnAnswers : public ::testing::Test {
 protected:
  SOCKET open(int32_t af, int32_t protocol) {
    const SOCKET s = layer.socket(af, 3, protocol);
    EXPECT_NE(s, platform::INVALID_SOCKET) << layer.WSAGetLastError();
    return s;
  }
  int readable(SOCKET s, int32_t sec, int32_t usec = 0) {
    SocketSet rd = setOf({s});
    const TimeVal limit{sec, usec};
    return layer.select(0, &rd, nullptr, nullptr, &limit);
  }
  // Nothing waits in the kernel's queue of the socket behind `s`: its
  // filter kept out what came.
  static bool kernelQueueEmpty(SOCKET s) {
    uint8_t b;
    return ::recv(s, &b, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN;
  }
  platform::LinuxSockets layer;
  const platform::SockAddrIn loopback = inetAddr("127.0.0.1");
  platform::SockAddrIn6 loopback6() const {
    platform::SockAddrIn6 a{};
    a.sin6_family = platform::AF_INET6_;
    a.sin6_addr[15] = 1;
    return a;
  }
};

TEST_F(OwnAnswers, AnotherProgramsRepliesNeitherWakeNorEndTheWait) {
  ENTER_PRIVATE_NETWORK();
  OtherProgram other(AF_INET);
  ASSERT_TRUE(other.ok());
  const SOCKET receiver = open(2, 1);  // as a trace listens: bound, not connected
  ASSERT_EQ(layer.bind(receiver, &loopback, 16), 0);
  for (uint16_t seq = 0; seq < 3; ++seq) other.sendToLoopback(echo(8, kForeignId, seq));
  const auto start = Clock::now();
  EXPECT_EQ(readable(receiver, 1), 0);
  EXPECT_GE(secondsSince(start), 0.99) << "the wait ran its whole time";
  EXPECT_FALSE(other.next(0).empty()) << "the other program did get its replies";
  EXPECT_TRUE(kernelQueueEmpty(receiver));
  layer.closesocket(receiver);
}

// The socket's maker, with another program's echo request to loopback that
// the new socket hears before any filter of its own is on it.
OtherProgram* g_earlyTalker = nullptr;
int socketThatHearsAtOnce(int domain, int type, int protocol) {
  const int fd = ::socket(domain, type, protocol);
  if (fd >= 0 && g_earlyTalker != nullptr) {
    g_earlyTalker->sendToLoopback(echo(domain == AF_INET6 ? 128 : 8, kForeignId, 7));
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 1000);
  }
  return fd;
}

TEST_F(OwnAnswers, WhatCameBeforeTheFiltersNeverWakes) {
  ENTER_PRIVATE_NETWORK();
  for (int family : {AF_INET, AF_INET6}) {
    SCOPED_TRACE(family == AF_INET6 ? "IPv6" : "IPv4");
    OtherProgram other(family);
    ASSERT_TRUE(other.ok());
    platform::SystemCalls calls = platform::realSystemCalls();
    calls.socket = socketThatHearsAtOnce;
    std::unique_ptr<platform::IcmpEndpoint> endpoint;
    int err = 0;
    {
      const platform::ScopedSystemCalls scoped(calls);
      g_earlyTalker = &other;
      endpoint = platform::RawIcmpEndpoint::open(&err, family);
      g_earlyTalker = nullptr;
    }
    ASSERT_TRUE(endpoint) << std::strerror(err);
    pollfd p{endpoint->pollFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 200), 0) << "a wait woken for what came before the filters";
  }
}

TEST_F(OwnAnswers, OurReplyComesWithThePagesIdentifierAndSequence) {
  ENTER_PRIVATE_NETWORK();
  OtherProgram other(AF_INET);
  ASSERT_TRUE(other.ok());
  const SOCKET s = open(2, 1);
  ASSERT_EQ(layer.connect(s, &loopback, 16), 0);
  other.sendToLoopback(echo(8, kForeignId, 1));
  const Bytes page = echo(8, kPageId, 7);
  ASSERT_EQ(layer.send(s, page.data(), static_cast<int32_t>(page.size()), 0), 22);
  const Bytes wire = other.next(8);
  ASSERT_FALSE(wire.empty());
  EXPECT_NE(be16(&wire[24]), kPageId) << "the request left under the endpoint's identifier";
  ASSERT_EQ(readable(s, 2), 1);
  uint8_t buf[1024];
  ASSERT_EQ(layer.recv(s, buf, sizeof buf, 0), 42);
  EXPECT_EQ(buf[20], 0);
  EXPECT_EQ(be16(buf + 24), kPageId);
  EXPECT_EQ(be16(buf + 26), 7);
  EXPECT_EQ(platform::icmp::internetChecksum(buf + 20, 22), 0)
      << "the checksum fits the page's fields";
  EXPECT_EQ(readable(s, 0, 300000), 0) << "and nothing of the other program's";
  layer.closesocket(s);
}

TEST_F(OwnAnswers, OnlyReportsQuotingOurRequestCount) {
  ENTER_PRIVATE_NETWORK();
  OtherProgram other(AF_INET);
  ASSERT_TRUE(other.ok());
  const SOCKET sender = open(2, 1);
  const SOCKET receiver = open(2, 1);
  ASSERT_EQ(layer.bind(receiver, &loopback, 16), 0);
  ASSERT_EQ(layer.connect(sender, &loopback, 16), 0);
  const Bytes page = echo(8, kPageId, 9);
  ASSERT_EQ(layer.send(sender, page.data(), 22, 0), 22);
  const Bytes ours = other.next(8);
  ASSERT_FALSE(ours.empty());
  ASSERT_EQ(readable(receiver, 2), 1);  // the host's reply
  uint8_t buf[1024];
  ASSERT_EQ(layer.recv(receiver, buf, sizeof buf, 0), 42);

  // Only the first answer to a request counts: a report of it after its
  // reply, as one who read the reply could have sent, is not heard.
  other.sendToLoopback(timeExceededQuoting(ours));
  EXPECT_EQ(readable(receiver, 1), 0);

  // A request that the host leaves unanswered, as one that a router
  // reports instead.
  ASSERT_TRUE(std::ofstream("/proc/sys/net/ipv4/icmp_echo_ignore_all") << "1\n");
  ASSERT_EQ(layer.send(sender, page.data(), 22, 0), 22);
  const Bytes unanswered = other.next(8);
  ASSERT_FALSE(unanswered.empty());

  // A report of another program's request never passes the kernel filter,
  // which reads the identifier in the quote.
  Bytes foreign = unanswered;
  platform::icmp::storeBe16(&foreign[24], kForeignId);
  other.sendToLoopback(timeExceededQuoting(foreign));
  const auto start = Clock::now();
  EXPECT_EQ(readable(receiver, 1), 0);
  EXPECT_GE(secondsSince(start), 0.99);
  EXPECT_TRUE(kernelQueueEmpty(receiver));

  other.sendToLoopback(timeExceededQuoting(unanswered));
  ASSERT_EQ(readable(receiver, 2), 1);
  const int32_t n = layer.recv(receiver, buf, sizeof buf, 0);
  ASSERT_EQ(n, 20 + 8 + 28);
  EXPECT_EQ(buf[20], 11);
  EXPECT_EQ(be16(buf + 20 + 8 + 20 + 4), kPageId) << "the quote names the page's request";
  EXPECT_EQ(be16(buf + 20 + 8 + 20 + 6), 9);
  EXPECT_EQ(platform::icmp::internetChecksum(buf + 20, static_cast<size_t>(n) - 20), 0);
  layer.closesocket(sender);
  layer.closesocket(receiver);
}

TEST_F(OwnAnswers, EveryEndpointHasAnIdentifierOfItsOwn) {
  ENTER_PRIVATE_NETWORK();
  OtherProgram other(AF_INET);
  ASSERT_TRUE(other.ok());
  const SOCKET a = open(2, 1), b = open(2, 1);
  ASSERT_EQ(layer.connect(a, &loopback, 16), 0);
  ASSERT_EQ(layer.connect(b, &loopback, 16), 0);
  const Bytes page = echo(8, kPageId, 0);
  ASSERT_EQ(layer.send(a, page.data(), 22, 0), 22);
  const Bytes fromA = other.next(8);
  ASSERT_EQ(layer.send(b, page.data(), 22, 0), 22);
  const Bytes fromB = other.next(8);
  ASSERT_FALSE(fromA.empty());
  ASSERT_FALSE(fromB.empty());
  EXPECT_NE(be16(&fromA[24]), be16(&fromB[24]));
  // A connected endpoint hears only its own: b's reply is not a's.
  uint8_t buf[1024];
  ASSERT_EQ(readable(a, 2), 1);
  ASSERT_EQ(layer.recv(a, buf, sizeof buf, 0), 42);
  EXPECT_EQ(readable(a, 0, 300000), 0);
  ASSERT_EQ(readable(b, 2), 1);
  ASSERT_EQ(layer.recv(b, buf, sizeof buf, 0), 42);
  layer.closesocket(a);
  layer.closesocket(b);
}

TEST_F(OwnAnswers, Icmpv6EchoGivesTheMessageAloneAndItsSender) {
  ENTER_PRIVATE_NETWORK();
  OtherProgram other(AF_INET6);
  ASSERT_TRUE(other.ok());
  const SOCKET s = open(platform::AF_INET6_, platform::IPPROTO_ICMPV6_);
  const auto to = loopback6();
  ASSERT_EQ(layer.connect6(s, &to, sizeof to), 0) << layer.WSAGetLastError();
  other.sendToLoopback(echo(128, kForeignId, 1, false));
  const Bytes page = echo(128, kPageId, 4, false);  // the kernel computes the checksum
  ASSERT_EQ(layer.send(s, page.data(), 22, 0), 22);
  ASSERT_EQ(readable(s, 2), 1);
  uint8_t buf[1024];
  platform::SockAddrInet from{};
  int32_t fromLen = sizeof from;
  ASSERT_EQ(layer.recvfrom(s, buf, sizeof buf, 0, &from, &fromLen), 22);
  EXPECT_EQ(buf[0], 129);
  EXPECT_EQ(be16(buf + 4), kPageId);
  EXPECT_EQ(be16(buf + 6), 4);
  EXPECT_EQ(fromLen, 28);
  EXPECT_EQ(from.si_family, platform::AF_INET6_);
  EXPECT_EQ(from.Ipv6.sin6_addr[15], 1);
  const auto start = Clock::now();
  EXPECT_EQ(readable(s, 1), 0) << "the other program's reply never comes up";
  EXPECT_GE(secondsSince(start), 0.99);
  layer.closesocket(s);
}

TEST_F(OwnAnswers, Icmpv6ReceiverIgnoresAnotherProgramsReplies) {
  ENTER_PRIVATE_NETWORK();
  OtherProgram other(AF_INET6);
  ASSERT_TRUE(other.ok());
  const SOCKET receiver = open(platform::AF_INET6_, platform::IPPROTO_ICMPV6_);
  for (uint16_t seq = 0; seq < 3; ++seq) other.sendToLoopback(echo(128, kForeignId, seq, false));
  const auto start = Clock::now();
  EXPECT_EQ(readable(receiver, 1), 0);
  EXPECT_GE(secondsSince(start), 0.99);
  EXPECT_TRUE(kernelQueueEmpty(receiver));
  layer.closesocket(receiver);
}

TEST_F(OwnAnswers, AHopLimitOfZeroExpiresAtTheSender) {
  ENTER_PRIVATE_NETWORK();
  const SOCKET s = open(platform::AF_INET6_, platform::IPPROTO_ICMPV6_);
  const auto to = loopback6();
  ASSERT_EQ(layer.connect6(s, &to, sizeof to), 0);
  const int32_t zero = 0, one = 1;
  ASSERT_EQ(layer.setsockopt(s, platform::IPPROTO_IPV6_, platform::IPV6_UNICAST_HOPS_, &zero, 4),
            0);
  const Bytes page = echo(128, kPageId, 1, false);
  EXPECT_EQ(layer.sendto6(s, page.data(), 22, 0, &to, sizeof to), 22);
  EXPECT_EQ(readable(s, 0, 500000), 0);
  ASSERT_EQ(layer.setsockopt(s, platform::IPPROTO_IPV6_, platform::IPV6_UNICAST_HOPS_, &one, 4), 0);
  EXPECT_EQ(layer.sendto6(s, page.data(), 22, 0, &to, sizeof to), 22);
  EXPECT_EQ(readable(s, 2), 1);
  layer.closesocket(s);
}

// Calls that mix the families are refused as the sockets layer refuses them.
TEST_F(OwnAnswers, EachFamilyTakesOnlyItsOwnAddressesAndOptions) {
  ENTER_PRIVATE_NETWORK();
  const SOCKET v4 = open(2, 1);
  const SOCKET v6 = open(platform::AF_INET6_, platform::IPPROTO_ICMPV6_);
  const auto to6 = loopback6();
  const int32_t ttl = 5, bad = 256;
  struct Case {
    const char* what;
    std::function<int32_t()> call;
    int32_t error;
  };
  const Case cases[] = {
      {"IPv6 bind on IPv4", [&] { return layer.bind6(v4, &to6, sizeof to6); }, 10047},
      {"IPv4 connect on IPv6", [&] { return layer.connect(v6, &loopback, 16); }, 10047},
      {"IPv6 send on IPv4", [&] { return layer.sendto6(v4, "12345678", 8, 0, &to6, sizeof to6); },
       10047},
      {"short IPv6 address", [&] { return layer.connect6(v6, &to6, 16); }, 10014},
      {"time to live on IPv6", [&] { return layer.setsockopt(v6, 0, 4, &ttl, 4); }, 10042},
      {"hop limit on IPv4", [&] { return layer.setsockopt(v4, 41, 4, &ttl, 4); }, 10042},
      {"hop limit beyond 255", [&] { return layer.setsockopt(v6, 41, 4, &bad, 4); }, 10022},
      {"ICMPv6 over IPv4's protocol", [&] { return layer.socket(platform::AF_INET6_, 3, 1); },
       10043},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), -1) << c.what;
    EXPECT_EQ(layer.WSAGetLastError(), c.error) << c.what;
  }
  layer.closesocket(v4);
  layer.closesocket(v6);
}

TEST_F(OwnAnswers, RecvfromTellsAnIpv4SenderAndRefusesTooLittleRoom) {
  ENTER_PRIVATE_NETWORK();
  const SOCKET s = open(2, 1);
  ASSERT_EQ(layer.connect(s, &loopback, 16), 0);
  const Bytes page = echo(8, kPageId, 2);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(layer.send(s, page.data(), 22, 0), 22);
  uint8_t buf[1024];
  platform::SockAddrInet from{};
  int32_t fromLen = 8;
  ASSERT_EQ(readable(s, 2), 1);
  EXPECT_EQ(layer.recvfrom(s, buf, sizeof buf, 0, &from, &fromLen), -1);
  EXPECT_EQ(layer.WSAGetLastError(), 10014);
  fromLen = sizeof from;
  ASSERT_EQ(readable(s, 2), 1);
  EXPECT_EQ(layer.recvfrom(s, buf, sizeof buf, 0, &from, &fromLen), 42);
  EXPECT_EQ(fromLen, 16);
  EXPECT_EQ(from.si_family, 2);
  EXPECT_EQ(from.Ipv4.sin_addr[0], 127);
  layer.closesocket(s);
}

}  // namespace

// Raw ICMP sockets of the layer, pinging 127.0.0.1. Each test runs in a
// network namespace of its own: a raw socket sees every ICMP datagram of
// its namespace, and other tests ping loopback too.
#include <gtest/gtest.h>

#include <vector>

#include "platform/wire/echo_match.h"
#include "tests/platform/linux/layer_fixture.h"
#include "tests/platform/linux/private_net.h"
#include "tests/support/privilege.h"

namespace {

using namespace platform_test;
using platform::SOCKET;
using platform::SocketSet;
using platform::TimeVal;

// A 22-byte echo request: 8 bytes of header, 14 of data.
std::vector<uint8_t> echoRequest(uint16_t seq) {
  const uint8_t data[14] = {'n', 'e', 't', 's', 'o', 'n', 'd', 'e', 0, 1, 2, 3, 4, 5};
  return platform::buildEcho(0x5EED, seq, data, sizeof data);
}

#define ENTER_PRIVATE_NETWORK()                  \
  do {                                           \
    std::string why;                             \
    REQUIRE_LAB(enterPrivateNetwork(&why), why); \
  } while (0)

class RawIcmp : public ::testing::Test {
 protected:
  SOCKET openRaw() {
    const SOCKET s = layer.socket(2, 3, 1);
    EXPECT_NE(s, platform::INVALID_SOCKET) << layer.WSAGetLastError();
    return s;
  }
  int readable(SOCKET s, int32_t sec, int32_t usec = 0) {
    SocketSet rd = setOf({s}), wr{}, ex{};
    const TimeVal limit{sec, usec};
    return layer.select(0, &rd, &wr, &ex, &limit);
  }
  platform::LinuxSockets layer;
  const platform::SockAddrIn loopback = inetAddr("127.0.0.1");
};

TEST_F(RawIcmp, ConnectedSocketGetsTheReplyAndNeverItsOwnRequest) {
  ENTER_PRIVATE_NETWORK();
  const SOCKET s = openRaw();
  ASSERT_EQ(layer.bind(s, &loopback, 16), 0);
  ASSERT_EQ(layer.connect(s, &loopback, 16), 0) << layer.WSAGetLastError();
  const auto request = echoRequest(1);
  ASSERT_EQ(layer.send(s, request.data(), 22, 0), 22);
  ASSERT_EQ(readable(s, 5), 1);
  uint8_t buf[1024];
  const int32_t n = layer.recv(s, buf, sizeof buf, 0);
  EXPECT_EQ(n, 42);       // 20 bytes of IP header and the 22-byte message
  EXPECT_EQ(buf[20], 0);  // an echo reply
  // Looped back, our request would be a second datagram; it is filtered.
  EXPECT_EQ(readable(s, 0, 300000), 0);
  layer.closesocket(s);
}

TEST_F(RawIcmp, UnconnectedReceiverSeesTheSendersReplies) {
  ENTER_PRIVATE_NETWORK();
  const SOCKET sender = openRaw();
  const SOCKET receiver = openRaw();
  const int32_t reuse = 1;
  EXPECT_EQ(layer.setsockopt(receiver, 0xFFFF, 4, &reuse, 4), 0);
  ASSERT_EQ(layer.bind(receiver, &loopback, 16), 0);
  ASSERT_EQ(layer.connect(sender, &loopback, 16), 0);
  const auto request = echoRequest(2);
  ASSERT_EQ(layer.send(sender, request.data(), 22, 0), 22);
  ASSERT_EQ(readable(receiver, 5), 1);
  uint8_t buf[1024];
  ASSERT_EQ(layer.recv(receiver, buf, sizeof buf, 0), 42);
  EXPECT_EQ(buf[20], 0);
  EXPECT_EQ(buf[12], 127);  // source address of the reply, bytes 12 to 15
  EXPECT_EQ(readable(receiver, 0, 300000), 0);
  layer.closesocket(sender);
  layer.closesocket(receiver);
}

TEST_F(RawIcmp, TtlZeroExpiresAtTheSender) {
  ENTER_PRIVATE_NETWORK();
  const SOCKET sender = openRaw();
  const SOCKET receiver = openRaw();
  ASSERT_EQ(layer.connect(sender, &loopback, 16), 0);
  const int32_t zero = 0, one = 1;
  ASSERT_EQ(layer.setsockopt(sender, 0, 4, &zero, 4), 0);
  const auto request = echoRequest(3);
  EXPECT_EQ(layer.send(sender, request.data(), 22, 0), 22);
  EXPECT_EQ(readable(receiver, 1), 0);
  // The next time to live sends again.
  ASSERT_EQ(layer.setsockopt(sender, 0, 4, &one, 4), 0);
  EXPECT_EQ(layer.sendto(sender, request.data(), 22, 0, &loopback, 16), 22);
  EXPECT_EQ(readable(receiver, 5), 1);
  layer.closesocket(sender);
  layer.closesocket(receiver);
}

TEST_F(RawIcmp, ReceiveCutsTheDatagramToTheBuffer) {
  ENTER_PRIVATE_NETWORK();
  const SOCKET s = openRaw();
  ASSERT_EQ(layer.connect(s, &loopback, 16), 0);
  const auto request = echoRequest(4);
  ASSERT_EQ(layer.send(s, request.data(), 22, 0), 22);
  ASSERT_EQ(readable(s, 5), 1);
  uint8_t buf[64];
  std::memset(buf, 0xEE, sizeof buf);
  EXPECT_EQ(layer.recv(s, buf, 30, 0), 30);
  EXPECT_EQ(buf[30], 0xEE);
  layer.closesocket(s);
}

}  // namespace

// Stream sockets of the IPv6 family over the loopback address ::1.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/linux/system_calls.h"
#include "tests/platform/linux/layer_fixture.h"

namespace {

using platform::SOCKET;

// A plain listening socket on [::1], closed with the object.
struct Loopback6Listener {
  int fd = -1;
  uint16_t port = 0;
  // Binds with port 0, so the kernel picks a free port, which getsockname then reads back. Tests
  // can therefore run side by side without agreeing on a number.
  Loopback6Listener() {
    fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_addr = in6addr_loopback;
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(fd, 4);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin6_port);
  }
  ~Loopback6Listener() { ::close(fd); }
};

// Fifteen zero bytes and a final 1 make ::1. The port is stored in network order, as the kernel's
// own structure has it.
platform::SockAddrIn6 loopback6(uint16_t port) {
  platform::SockAddrIn6 a{};
  a.sin6_family = platform::AF_INET6_;
  a.sin6_port = htons(port);
  a.sin6_addr[15] = 1;
  return a;
}

// Kept outside the function so that a test can zero it before a connect and read it afterwards.
std::atomic<int> g_connects{0};
int countedConnect(int fd, const sockaddr* addr, socklen_t len) {
  ++g_connects;
  return ::connect(fd, addr, len);
}
// The comma expression sets errno first and then yields -1, the way a failing system call reports.
int unreachableConnect(int, const sockaddr*, socklen_t) { return errno = ENETUNREACH, -1; }

class StreamSockets6 : public ::testing::Test {
 protected:
  SOCKET openTcp6() {
    const SOCKET s =
        layer.socket(platform::AF_INET6_, platform::SOCK_STREAM_, platform::IPPROTO_TCP_);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. An invalid handle is still returned, and the calls that follow fail on it.
    EXPECT_NE(s, platform::INVALID_SOCKET) << layer.WSAGetLastError();
    return s;
  }
  platform::LinuxSockets layer;
  Loopback6Listener listener;
};

TEST_F(StreamSockets6, ConnectSendAndReceiveThroughTheSeam) {
  platform::SystemCalls calls = platform::realSystemCalls();
  calls.connect = countedConnect;
  g_connects = 0;
  const SOCKET s = openTcp6();
  const auto to = loopback6(listener.port);
  {
    // The replacement calls are tied to this block, so the rest of the test runs after the scope
    // object is gone.
    platform::ScopedSystemCalls scope(calls);
    ASSERT_EQ(layer.connect6(s, &to, sizeof to), 0) << layer.WSAGetLastError();
  }
  // Exactly one call shows both that connect6 goes through the replaceable table and that it does
  // not connect a second time.
  EXPECT_EQ(g_connects, 1);
  // The layer's handle is used as the descriptor itself here. A connect that left O_NONBLOCK set
  // would make later calls return early instead of waiting.
  EXPECT_EQ(::fcntl(s, F_GETFL) & O_NONBLOCK, 0) << "blocking again afterwards";
  const int peer = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(peer, 0);
  EXPECT_EQ(layer.send(s, " root\r\n", 7, 0), 7);
  // Zeroed and longer than the seven bytes expected, so the text is terminated for the string
  // comparison.
  char got[16] = {};
  ASSERT_EQ(::recv(peer, got, sizeof got, 0), 7);
  EXPECT_STREQ(got, " root\r\n");
  ASSERT_EQ(::send(peer, "answer", 6, 0), 6);
  ::close(peer);
  platform::SocketSet rd = platform_test::setOf({s}), wr{}, ex{};
  const platform::TimeVal limit{5, 0};
  // The peer has already sent six bytes and closed. The socket still counts once, and the bytes
  // are read before the zero that marks the end.
  EXPECT_EQ(layer.select(0, &rd, &wr, &ex, &limit), 1);
  char buf[1024];
  EXPECT_EQ(layer.recv(s, buf, sizeof buf, 0), 6);
  EXPECT_EQ(std::memcmp(buf, "answer", 6), 0);
  EXPECT_EQ(layer.recv(s, buf, sizeof buf, 0), 0);  // the peer closed
  EXPECT_EQ(layer.closesocket(s), 0);
}

TEST_F(StreamSockets6, BindThenConnectFromThatAddress) {
  const SOCKET s = openTcp6();
  // Port 0 leaves the choice of local port to the kernel; just the address is fixed.
  const auto local = loopback6(0);
  ASSERT_EQ(layer.bind6(s, &local, sizeof local), 0) << layer.WSAGetLastError();
  const auto to = loopback6(listener.port);
  EXPECT_EQ(layer.connect6(s, &to, sizeof to), 0) << layer.WSAGetLastError();
  layer.closesocket(s);
}

TEST_F(StreamSockets6, RefusalsCarryTheSocketsLayerCodes) {
  // The listener is destroyed when the lambda returns, which leaves a port that was free a moment
  // ago and has nobody listening.
  const uint16_t closedPort = [] {
    Loopback6Listener gone;
    return gone.port;
  }();
  platform::SockAddrIn6 ipv4Family = loopback6(listener.port);
  ipv4Family.sin6_family = platform::AF_INET_;
  struct Case {
    const char* label;
    platform::SockAddrIn6 to;
    // 28 is the full size of an IPv6 socket address; 16 is that of an IPv4 one and cuts the IPv6
    // address short.
    int32_t length;
    int32_t error;
  };
  const Case cases[] = {
      {"nobody listening", loopback6(closedPort), 28, 10061},
      {"an address of the other family", ipv4Family, 28, 10047},
      {"too short an address", loopback6(listener.port), 16, 10014},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SOCKET s = openTcp6();
    EXPECT_EQ(layer.connect6(s, &c.to, c.length), platform::SOCKET_ERROR);
    EXPECT_EQ(layer.WSAGetLastError(), c.error);
    // The closed port is left out because its address is valid, so a bind to it has no reason to
    // fail.
    if (c.error != 10061) {  // a bad address is refused by bind as well
      EXPECT_EQ(layer.bind6(s, &c.to, c.length), platform::SOCKET_ERROR);
      EXPECT_EQ(layer.WSAGetLastError(), c.error);
    }
    EXPECT_EQ(layer.closesocket(s), 0);
  }
  const auto to = loopback6(listener.port);
  // Every socket opened in the loop is closed by now, so 12345 names no open one.
  EXPECT_EQ(layer.connect6(12345, &to, sizeof to), platform::SOCKET_ERROR);
  EXPECT_EQ(layer.WSAGetLastError(), 10038);
}

TEST_F(StreamSockets6, AConnectFailureOfTheSystemIsReported) {
  platform::SystemCalls calls = platform::realSystemCalls();
  calls.connect = unreachableConnect;
  const SOCKET s = openTcp6();
  const auto to = loopback6(listener.port);
  // Declared outside the block so that the results are taken while the failing connect is in place
  // and judged after it is gone.
  int32_t rc, error;
  {
    platform::ScopedSystemCalls scope(calls);
    rc = layer.connect6(s, &to, sizeof to);
    error = layer.WSAGetLastError();
  }
  EXPECT_EQ(rc, platform::SOCKET_ERROR);
  // ENETUNREACH must come out as the callers' number for an unreachable network, not as the Linux
  // errno value.
  EXPECT_EQ(error, 10051);
  layer.closesocket(s);
}

}  // namespace

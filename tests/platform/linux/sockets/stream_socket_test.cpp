// Stream sockets and the readiness wait over loopback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "tests/platform/linux/layer_fixture.h"

namespace {

using namespace platform_test;
using platform::SOCKET;
using platform::SocketSet;
using platform::TimeVal;

class StreamSockets : public ::testing::Test {
 protected:
  SOCKET openTcp() {
    // Family 2, type 1 and protocol 6 are IPv4, stream and TCP in the callers' numbering.
    const SOCKET s = layer.socket(2, 1, 6);
    EXPECT_NE(s, platform::INVALID_SOCKET) << layer.WSAGetLastError();
    return s;
  }
  // A connected pair: our layer socket and the accepted plain descriptor.
  void connectPair(SOCKET* ours, int* theirs) {
    *ours = openTcp();
    const auto to = inetAddr("127.0.0.1", listener.port);
    // The kernel completes the handshake from the listen queue, so connect can return before
    // accept is called, all in one thread. A failed ASSERT leaves just this helper, which is why
    // tests wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(layer.connect(*ours, &to, 16), 0) << layer.WSAGetLastError();
    *theirs = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(*theirs, 0);
  }
  platform::LinuxSockets layer;
  LoopbackListener listener;
};

TEST_F(StreamSockets, ConnectToAClosedPortIsRefused) {
  uint16_t port;
  {
    // The listener closes at the end of the block, which leaves a port number with nobody behind
    // it.
    LoopbackListener gone;
    port = gone.port;
  }
  const SOCKET s = openTcp();
  const auto to = inetAddr("127.0.0.1", port);
  EXPECT_EQ(layer.connect(s, &to, 16), platform::SOCKET_ERROR);
  EXPECT_EQ(layer.WSAGetLastError(), 10061);
  EXPECT_EQ(layer.closesocket(s), 0);
}

TEST_F(StreamSockets, SendAndReceiveOverLoopback) {
  SOCKET s;
  int peer;
  ASSERT_NO_FATAL_FAILURE(connectPair(&s, &peer));
  EXPECT_EQ(layer.send(s, "user\r\n", 6, 0), 6);
  char got[16] = {};
  ASSERT_EQ(::recv(peer, got, sizeof got, 0), 6);
  EXPECT_STREQ(got, "user\r\n");
  ASSERT_EQ(::send(peer, "answer", 6, 0), 6);
  char buf[1024];
  EXPECT_EQ(layer.recv(s, buf, sizeof buf, 0), 6);
  EXPECT_EQ(std::memcmp(buf, "answer", 6), 0);
  ::close(peer);
  // The six bytes were taken by the read before, so what remains is the end of the stream,
  // reported as 0 and not as an error.
  EXPECT_EQ(layer.recv(s, buf, sizeof buf, 0), 0);  // the peer closed
  layer.closesocket(s);
}

TEST_F(StreamSockets, BindThenConnectFromThatAddress) {
  const SOCKET s = openTcp();
  const auto local = inetAddr("127.0.0.1");
  ASSERT_EQ(layer.bind(s, &local, 16), 0) << layer.WSAGetLastError();
  const auto to = inetAddr("127.0.0.1", listener.port);
  EXPECT_EQ(layer.connect(s, &to, 16), 0) << layer.WSAGetLastError();
  layer.closesocket(s);
}

TEST_F(StreamSockets, SelectReportsOnlyReadySocketsAndUpdatesTheCounts) {
  SOCKET a, b;
  int peerA, peerB;
  ASSERT_NO_FATAL_FAILURE(connectPair(&a, &peerA));
  ASSERT_NO_FATAL_FAILURE(connectPair(&b, &peerB));

  // Nothing to read: a zero time limit returns at once with empty sets.
  SocketSet rd = setOf({a, b}), wr{}, ex{};
  const TimeVal zero{0, 0};
  EXPECT_EQ(layer.select(0, &rd, &wr, &ex, &zero), 0);
  EXPECT_EQ(rd.count, 0);

  // A short limit is honoured.
  rd = setOf({a, b});
  // 300000 microseconds are 0.3 s. The lower bound of 0.25 s allows for rounding, the upper one
  // for a busy machine.
  const TimeVal short_{0, 300000};
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(layer.select(0, &rd, &wr, &ex, &short_), 0);
  const double waited = secondsSince(t0);
  EXPECT_GE(waited, 0.25);
  EXPECT_LT(waited, 5.0);

  // Data for b only: b stays, first in the set; both are writable.
  ASSERT_EQ(::send(peerB, "x", 1, 0), 1);
  // select rewrites the sets it is given and the last call emptied this one, so both sets are
  // filled anew before the next wait.
  rd = setOf({a, b});
  wr = setOf({a, b});
  const TimeVal limit{5, 0};
  // The result counts a socket once for each set it is ready in: b for reading plus a and b for
  // writing make 3.
  EXPECT_EQ(layer.select(0, &rd, &wr, &ex, &limit), 3);
  EXPECT_EQ(rd.count, 1);
  EXPECT_EQ(rd.handles[0], b);
  EXPECT_EQ(wr.count, 2);
  EXPECT_EQ(ex.count, 0);
  ::close(peerA);
  ::close(peerB);
  layer.closesocket(a);
  layer.closesocket(b);
}

TEST_F(StreamSockets, SelectRefusesWhatItCannotWaitFor) {
  SocketSet rd{}, wr{}, ex{};
  const TimeVal limit{1, 0};
  // Three empty sets leave nothing to wait for. The call is refused with 10022 instead of being
  // used as a sleep.
  EXPECT_EQ(layer.select(0, &rd, &wr, &ex, &limit), platform::SOCKET_ERROR);
  EXPECT_EQ(layer.WSAGetLastError(), 10022);
  rd = setOf({12345});
  EXPECT_EQ(layer.select(0, &rd, &wr, &ex, &limit), platform::SOCKET_ERROR);
  EXPECT_EQ(layer.WSAGetLastError(), 10038);
}

// Asks the kernel directly, past the layer, so a test sees what was really set. The -1 start value
// matches none of the expected results if the call fails.
int intOption(int fd, int level, int name) {
  int v = -1;
  socklen_t len = sizeof v;
  ::getsockopt(fd, level, name, &v, &len);
  return v;
}

TEST_F(StreamSockets, SetsockoptMapsLevelsAndNames) {
  const SOCKET s = openTcp();
  const int32_t on = 1, ttl = 7;
  // The same name, 4, means address reuse at level 0xFFFF and time to live at level 0, so the
  // level has to take part in the mapping.
  EXPECT_EQ(layer.setsockopt(s, 0xFFFF, 4, &on, 4), 0);
  EXPECT_EQ(intOption(s, SOL_SOCKET, SO_REUSEADDR), 1);
  EXPECT_EQ(layer.setsockopt(s, 0, 4, &ttl, 4), 0);
  EXPECT_EQ(intOption(s, IPPROTO_IP, IP_TTL), 7);

  // The length passed to setsockopt is a column of its own, so a row can claim fewer bytes than
  // the value has.
  struct Refusal {
    int32_t level, name, len, value, error;
  };
  const Refusal refusals[] = {
      {0, 4, 4, 256, 10022},        // beyond the largest time to live
      {0, 4, 2, 7, 10014},          // too short a value
      {0xFFFF, 0x80, 4, 1, 10042},  // not offered
      {1, 2, 4, 1, 10042},          // Linux's own numbering means nothing here
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(layer.setsockopt(s, r.level, r.name, &r.value, r.len), platform::SOCKET_ERROR);
    EXPECT_EQ(layer.WSAGetLastError(), r.error) << r.level << "/" << r.name;
  }
  layer.closesocket(s);
}

TEST_F(StreamSockets, UnknownHandlesAndKindsAreRefused) {
  const SOCKET s = openTcp();
  EXPECT_EQ(layer.closesocket(s), 0);
  // The first close must make the layer forget the handle; the second close and the send then get
  // 10038, not a result from a stale descriptor.
  EXPECT_EQ(layer.closesocket(s), platform::SOCKET_ERROR);
  EXPECT_EQ(layer.WSAGetLastError(), 10038);
  EXPECT_EQ(layer.send(s, "x", 1, 0), platform::SOCKET_ERROR);
  EXPECT_EQ(layer.WSAGetLastError(), 10038);

  EXPECT_EQ(layer.socket(17, 1, 6), platform::INVALID_SOCKET);
  EXPECT_EQ(layer.WSAGetLastError(), 10047);
  // The three arguments are told apart by the error. Type 2 with protocol 17 is refused for its
  // family under 23 (10047) but for its type under 2 (10044), and a stream with protocol 17 is
  // refused for the protocol (10043).
  EXPECT_EQ(layer.socket(23, 2, 17), platform::INVALID_SOCKET);
  EXPECT_EQ(layer.WSAGetLastError(), 10047);
  EXPECT_EQ(layer.socket(2, 2, 17), platform::INVALID_SOCKET);
  EXPECT_EQ(layer.WSAGetLastError(), 10044);
  EXPECT_EQ(layer.socket(2, 1, 17), platform::INVALID_SOCKET);
  EXPECT_EQ(layer.WSAGetLastError(), 10043);
}

TEST_F(StreamSockets, TtlZeroSendsNothingButReportsTheBytes) {
  SOCKET s;
  int peer;
  ASSERT_NO_FATAL_FAILURE(connectPair(&s, &peer));
  const int32_t zero = 0, normal = 64;
  ASSERT_EQ(layer.setsockopt(s, 0, 4, &zero, 4), 0);
  // The caller is told that all four bytes went out, though none may reach the peer.
  EXPECT_EQ(layer.send(s, "lost", 4, 0), 4);
  pollfd p{peer, POLLIN, 0};
  // Nothing may arrive within 300 ms, which on loopback is ample time for a real send.
  EXPECT_EQ(::poll(&p, 1, 300), 0);
  ASSERT_EQ(layer.setsockopt(s, 0, 4, &normal, 4), 0);
  EXPECT_EQ(layer.send(s, "kept", 4, 0), 4);
  char got[8] = {};
  // Had the first bytes merely been queued, TCP would deliver them ahead of these. Reading exactly
  // "kept" shows that "lost" never entered the stream.
  EXPECT_EQ(::recv(peer, got, sizeof got, 0), 4);
  EXPECT_STREQ(got, "kept");
  ::close(peer);
  layer.closesocket(s);
}

}  // namespace

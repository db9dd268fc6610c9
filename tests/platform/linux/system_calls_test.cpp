// The real layer's retry and failure branches, reached by putting scripted
// system calls in place of the real ones (system_calls.h): interrupted and
// would-block calls, short writes and the errors of an exhausted machine.
#include "platform/linux/system_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "layer_fixture.h"
#include "platform/linux/lookups/nss_lookup.h"

namespace {

using namespace std::chrono_literals;
using platform::realSystemCalls;
using platform::ScopedSystemCalls;
using platform::SystemCalls;
using platform_test::inetAddr;
using Clock = std::chrono::steady_clock;

// What the scripted calls below do; a function pointer cannot capture.
std::atomic<int> g_errno{0};
std::atomic<int> g_interruptions{0};
std::vector<int> g_pollTimeouts;  // written by the test's own thread only

int failingSocket(int, int, int) { return errno = g_errno, -1; }
int failingBind(int, const sockaddr*, socklen_t) { return errno = g_errno, -1; }
ssize_t failingSend(int, const void*, size_t, int) { return errno = g_errno, -1; }
ssize_t failingRecv(int, void*, size_t, int) { return errno = g_errno, -1; }
int failingSetsockopt(int, int, int, const void*, socklen_t) { return errno = g_errno, -1; }
int failingGethostname(char*, size_t) { return errno = g_errno, -1; }

// Sleeps 100 ms into the wait, then reports a signal; later calls are real.
int pollInterruptedOnce(pollfd* fds, nfds_t count, int timeoutMs) {
  g_pollTimeouts.push_back(timeoutMs);
  if (g_interruptions.fetch_sub(1) > 0) {
    ::usleep(100'000);
    errno = EINTR;
    return -1;
  }
  return ::poll(fds, count, timeoutMs);
}

// The connect goes out for real; a signal is reported in place of "in
// progress", as when one arrives while the handshake runs.
int connectInterrupted(int fd, const sockaddr* addr, socklen_t len) {
  const int rc = ::connect(fd, addr, len);
  if (rc == 0 || errno == EINPROGRESS) return errno = EINTR, -1;
  return rc;
}

ssize_t sendHalf(int fd, const void* buf, size_t len, int flags) {
  return ::send(fd, buf, len / 2, flags);
}

class ScriptedCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    g_errno = 0;
    g_interruptions = 0;
    g_pollTimeouts.clear();
  }

  platform::SOCKET streamSocket() {
    const platform::SOCKET s = layer.socket(2, 1, 6);
    EXPECT_NE(s, platform::INVALID_SOCKET);
    return s;
  }

  // A stream socket connected to `listener`, with nothing to read.
  platform::SOCKET connectedTo(const platform_test::LoopbackListener& listener) {
    const platform::SOCKET s = streamSocket();
    const platform::SockAddrIn to = inetAddr("127.0.0.1", listener.port);
    EXPECT_EQ(layer.connect(s, &to, sizeof to), 0);
    return s;
  }

  platform::LinuxSockets layer;
  SystemCalls calls = realSystemCalls();  // outlives every scope below
};

TEST_F(ScriptedCalls, SelectInterruptedBySignalWaitsOnlyForTheTimeLeft) {
  platform_test::LoopbackListener listener;
  const platform::SOCKET s = connectedTo(listener);
  calls.poll = pollInterruptedOnce;
  g_interruptions = 1;
  platform::SocketSet readable = platform_test::setOf({s});
  const platform::TimeVal limit{0, 300'000};
  const auto start = Clock::now();
  int32_t ready;
  {
    ScopedSystemCalls scope(calls);
    ready = layer.select(0, &readable, nullptr, nullptr, &limit);
  }
  const double took = platform_test::secondsSince(start);
  EXPECT_EQ(ready, 0) << "the limit passed; the signal is no failure";
  ASSERT_EQ(g_pollTimeouts.size(), 2u);
  EXPECT_EQ(g_pollTimeouts[0], 300);
  EXPECT_LE(g_pollTimeouts[1], 200) << "resumed with the time left, not the whole limit";
  EXPECT_GE(g_pollTimeouts[1], 150);
  EXPECT_GE(took, 0.3);
  EXPECT_LT(took, 0.45);
  layer.closesocket(s);
}

TEST_F(ScriptedCalls, ConnectInterruptedBySignalStillEndsAsTheHandshakeDid) {
  platform_test::LoopbackListener listener;
  const uint16_t closedPort = [] {
    platform_test::LoopbackListener gone;
    return gone.port;
  }();
  calls.connect = connectInterrupted;
  calls.poll = pollInterruptedOnce;
  struct Case {
    uint16_t port;
    int32_t result, error;
  };
  for (const Case c : {Case{listener.port, 0, 0}, Case{closedPort, -1, 10061}}) {
    SCOPED_TRACE("port " + std::to_string(c.port));
    g_interruptions = 1;
    const platform::SOCKET s = streamSocket();
    const platform::SockAddrIn to = inetAddr("127.0.0.1", c.port);
    int32_t rc, error;
    {
      ScopedSystemCalls scope(calls);
      rc = layer.connect(s, &to, sizeof to);
      error = layer.WSAGetLastError();
    }
    EXPECT_EQ(rc, c.result);
    if (c.result != 0) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(::fcntl(s, F_GETFL) & O_NONBLOCK, 0) << "blocking again afterwards";
    layer.closesocket(s);
  }
}

TEST_F(ScriptedCalls, ShortWriteReportsTheBytesThatWent) {
  platform_test::LoopbackListener listener;
  const platform::SOCKET s = connectedTo(listener);
  calls.send = sendHalf;
  const char line[] = "0123456789";
  int32_t sent;
  {
    ScopedSystemCalls scope(calls);
    sent = layer.send(s, line, 10, 0);
  }
  EXPECT_EQ(sent, 5);
  layer.closesocket(s);
}

// Each failing call, with the errno it gets, ends in the sockets error that
// the pages show; descriptors running out is 10024, never access denied.
TEST_F(ScriptedCalls, FailedCallsReportTheirSocketsErrors) {
  struct Case {
    const char* call;
    int err;
    int32_t wsa;
  };
  const Case cases[] = {
      {"socket", EMFILE, 10024},
      {"socket", ENFILE, 10024},
      {"socket", ENOBUFS, 10055},
      {"socket", EACCES, 10013},
      {"bind", EADDRINUSE, 10048},
      {"bind", EADDRNOTAVAIL, 10049},
      {"send", EPIPE, 10054},
      {"send", EAGAIN, 10035},
      {"recv", ECONNRESET, 10054},
      {"recv", EINTR, 10004},
      {"recv", EAGAIN, 10035},
      {"setsockopt", ENOBUFS, 10055},
      {"gethostname", ENAMETOOLONG, 10063},
  };
  const platform::SockAddrIn local = inetAddr("127.0.0.1");
  for (const Case& c : cases) {
    const std::string call = c.call;
    SCOPED_TRACE(call + " failing with errno " + std::to_string(c.err));
    g_errno = c.err;
    const platform::SOCKET s = streamSocket();
    SystemCalls failing = realSystemCalls();
    failing.socket = call == "socket" ? failingSocket : failing.socket;
    failing.bind = call == "bind" ? failingBind : failing.bind;
    failing.send = call == "send" ? failingSend : failing.send;
    failing.recv = call == "recv" ? failingRecv : failing.recv;
    failing.setsockopt = call == "setsockopt" ? failingSetsockopt : failing.setsockopt;
    failing.gethostname = call == "gethostname" ? failingGethostname : failing.gethostname;
    int32_t rc = 0;
    int32_t error = 0;
    {
      ScopedSystemCalls scope(failing);
      char byte = 0;
      const int32_t on = 1;
      char name[64];
      if (call == "socket") rc = static_cast<int32_t>(layer.socket(2, 1, 6));
      if (call == "bind") rc = layer.bind(s, &local, sizeof local);
      if (call == "send") rc = layer.send(s, &byte, 1, 0);
      if (call == "recv") rc = layer.recv(s, &byte, 1, 0);
      if (call == "setsockopt") rc = layer.setsockopt(s, 0xFFFF, 0x0008, &on, 4);
      if (call == "gethostname") rc = layer.gethostname(name, sizeof name);
      error = layer.WSAGetLastError();
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(error, c.wsa);
    layer.closesocket(s);
  }
}

// As the C library answers when every descriptor is taken: no hosts file,
// no resolver socket, and the system's error with NETDB_INTERNAL.
int lookupWithoutDescriptors(const char*, hostent*, char*, size_t, hostent** result, int* herr) {
  *result = nullptr;
  *herr = NETDB_INTERNAL;
  return errno = EMFILE;
}

TEST_F(ScriptedCalls, HostLookupWithoutDescriptorsReportsTooManyOpenFiles) {
  calls.gethostbyname_r = lookupWithoutDescriptors;
  platform::HostData host;
  int32_t direct;
  platform::HostEnt* record;
  {
    ScopedSystemCalls scope(calls);
    direct = platform::lookupHostByName("target.test", &host);
    record = layer.gethostbyname("target.test");
  }
  EXPECT_EQ(direct, 10024);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(layer.WSAGetLastError(), 10024);
}

}  // namespace

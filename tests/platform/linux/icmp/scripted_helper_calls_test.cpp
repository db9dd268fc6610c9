// The layer's ICMP sockets and echo handles when the calls that open them
// fail as on a machine out of descriptors or memory: such a shortage in any
// kind is the error the page gets, never access denied (10013), which stays
// the answer where no kind is allowed. And the helper channel's interrupted
// waits are taken up again. The calls are scripted (system_calls.h); the
// helper, where one runs, only opens its socket and answers on its channel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/linux/icmp/icmp_endpoint.h"
#include "platform/linux/icmp/icmp_helper_endpoint.h"
#include "platform/linux/icmp/icmp_service.h"
#include "platform/linux/sockets/sockets.h"
#include "platform/linux/system_calls.h"
#include "platform/linux/wsa_error.h"
#include "tests/support/own_process.h"
#include "tests/support/privilege.h"

namespace {

using platform::realSystemCalls;
using platform::ScopedSystemCalls;
using platform::SystemCalls;

constexpr const char* kNoHelper = "";
constexpr const char* kTestHelper = NETSONDE_TEST_HELPER;

// What the scripted calls do; a function pointer cannot capture.
std::atomic<int> g_rawErr{0};
std::atomic<int> g_dgramErr{0};
std::atomic<int> g_callErr{0};   // the errno of a failing call
std::atomic<int> g_failures{0};  // how many more calls fail
std::atomic<int> g_calls{0};

int scriptedSocket(int domain, int type, int protocol) {
  const int kind = type & ~(SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (kind == SOCK_RAW && g_rawErr != 0) return errno = g_rawErr, -1;
  if (kind == SOCK_DGRAM && protocol == IPPROTO_ICMP && g_dgramErr != 0)
    return errno = g_dgramErr, -1;
  return realSystemCalls().socket(domain, type, protocol);
}

int socketpairFailing(int, int, int, int[2]) { return errno = g_callErr, -1; }

int dupFailing(int fd, int cmd, int arg) {
  if (cmd == F_DUPFD_CLOEXEC) return errno = g_callErr, -1;
  return realSystemCalls().fcntl(fd, cmd, arg);
}

int spawnFailing(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                 char* const[], char* const[]) {
  return g_callErr;
}

// The first g_failures calls fail with g_callErr, the rest are real.
bool failsNow() {
  ++g_calls;
  return g_failures.fetch_sub(1) > 0;
}

ssize_t recvFailingFirst(int fd, void* buf, size_t len, int flags) {
  if (failsNow()) return errno = g_callErr, -1;
  return realSystemCalls().recv(fd, buf, len, flags);
}

int pollFailingFirst(pollfd* fds, nfds_t count, int timeoutMs) {
  if (failsNow()) return errno = g_callErr, -1;
  return realSystemCalls().poll(fds, count, timeoutMs);
}

pid_t waitpidFailingFirst(pid_t pid, int* status, int options) {
  if (failsNow()) return errno = g_callErr, -1;
  return realSystemCalls().waitpid(pid, status, options);
}

class ScriptedIcmpOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    g_rawErr = EPERM;
    g_dgramErr = EACCES;
    g_callErr = 0;
    g_failures = 0;
    g_calls = 0;
    calls.socket = scriptedSocket;
    descriptorsBefore = unpriv_test::entryCount("/proc/self/fd");
  }
  void TearDown() override {
    EXPECT_EQ(unpriv_test::entryCount("/proc/self/fd"), descriptorsBefore)
        << "descriptors left open";
    EXPECT_EQ(unpriv_test::childProcesses(), "") << "helpers left running";
  }

  // The error of the layer's raw ICMP socket and of its echo handle, which
  // both must fail; -1 where one opened.
  std::pair<int32_t, int32_t> errorsOfBothPaths() {
    platform::LinuxSockets layer;
    platform::LinuxIcmp icmp;
    int32_t socketError = -1;
    int32_t handleError = -1;
    ScopedSystemCalls scope(calls);
    const platform::SOCKET s = layer.socket(2, 3, 1);
    if (s == platform::INVALID_SOCKET)
      socketError = layer.WSAGetLastError();
    else
      layer.closesocket(s);
    const platform::HANDLE h = icmp.IcmpCreateFile();
    if (h == platform::kInvalidIcmpHandle)
      handleError = platform::lastWsaError();
    else
      icmp.IcmpCloseHandle(h);
    return {socketError, handleError};
  }

  SystemCalls calls = realSystemCalls();  // outlives every scope
  size_t descriptorsBefore = 0;
};

// Each kind fails in turn; the helper is absent, refuses, or cannot start.
TEST_F(ScriptedIcmpOpen, AShortageInAnyKindIsReportedOverTheOthersRefusals) {
  struct Case {
    const char* what;
    int raw, dgram;      // errno of each kind's socket()
    const char* helper;  // NETSONDE_ICMP_HELPER
    const char* call;    // a call of the helper's start that fails, or ""
    int err;
    int32_t wsa;
  };
  const Case cases[] = {
      {"raw socket without a descriptor", EMFILE, EACCES, kNoHelper, "", 0, 10024},
      {"raw socket, system table full", ENFILE, EACCES, kNoHelper, "", 0, 10024},
      {"raw socket, behind a helper that is none", EMFILE, EACCES, "/bin/true", "", 0, 10024},
      {"unprivileged socket without a descriptor", EPERM, EMFILE, kNoHelper, "", 0, 10024},
      {"unprivileged socket without buffers", EPERM, ENOBUFS, kNoHelper, "", 0, 10055},
      {"helper's channel", EPERM, EACCES, kTestHelper, "socketpair", EMFILE, 10024},
      {"helper's end of the channel", EPERM, EACCES, kTestHelper, "fcntl", EMFILE, 10024},
      {"helper's process", EPERM, EACCES, kTestHelper, "posix_spawn", ENOMEM, 10055},
      {"no helper named", EPERM, EACCES, kNoHelper, "", 0, 10013},
      {"no helper there", EPERM, EACCES, "/nonexistent/netsonde-icmp-helper", "", 0, 10013},
      {"a program that is no helper", EPERM, EACCES, "/bin/true", "", 0, 10013},
      {"helper's process, not permitted", EPERM, EACCES, kTestHelper, "posix_spawn", EACCES, 10013},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string call = c.call;
    g_rawErr = c.raw;
    g_dgramErr = c.dgram;
    g_callErr = c.err;
    calls.socketpair = call == "socketpair" ? socketpairFailing : realSystemCalls().socketpair;
    calls.fcntl = call == "fcntl" ? dupFailing : realSystemCalls().fcntl;
    calls.posix_spawn = call == "posix_spawn" ? spawnFailing : realSystemCalls().posix_spawn;
    setenv("NETSONDE_ICMP_HELPER", c.helper, 1);
    const auto [socketError, handleError] = errorsOfBothPaths();
    EXPECT_EQ(socketError, c.wsa) << "socket(AF_INET, SOCK_RAW, IPPROTO_ICMP)";
    EXPECT_EQ(handleError, c.wsa) << "IcmpCreateFile";
  }
}

TEST_F(ScriptedIcmpOpen, AKindThatOpensStillWinsOverAShortageBeforeIt) {
  REQUIRE_ROOT();  // the helper gets its raw socket from our privilege
  g_rawErr = EMFILE;
  g_dgramErr = ENFILE;
  setenv("NETSONDE_ICMP_HELPER", kTestHelper, 1);
  platform::HelperLease window;  // keeps the helper for the second half
  int err = 0;
  {
    ScopedSystemCalls scope(calls);
    auto endpoint = platform::openIcmpEndpoint(&err);
    ASSERT_NE(endpoint, nullptr) << "errno " << err;
    EXPECT_STREQ(endpoint->kind(), "helper");
  }
  // The running helper, and no descriptors for an endpoint's own channel.
  g_callErr = EMFILE;
  calls.socketpair = socketpairFailing;
  EXPECT_EQ(errorsOfBothPaths(), std::make_pair(10024, 10024));
}

// A call to the running helper whose wait on its answer is interrupted, or
// woken with nothing to read yet, waits on for that answer.
TEST_F(ScriptedIcmpOpen, HelperAnswerWaitsAreTakenUpAgain) {
  REQUIRE_ROOT();
  setenv("NETSONDE_ICMP_HELPER", kTestHelper, 1);
  struct Case {
    const char* call;
    int err;
  };
  for (const Case c : {Case{"recv", EINTR}, Case{"recv", EAGAIN}, Case{"poll", EINTR}}) {
    SCOPED_TRACE(std::string(c.call) + " failing with errno " + std::to_string(c.err));
    int err = 0;
    auto endpoint = platform::IcmpHelperEndpoint::open(&err);
    ASSERT_NE(endpoint, nullptr) << "errno " << err;
    SystemCalls interrupted = realSystemCalls();
    if (std::string(c.call) == "recv") interrupted.recv = recvFailingFirst;
    if (std::string(c.call) == "poll") interrupted.poll = pollFailingFirst;
    g_callErr = c.err;
    g_failures = 1;
    g_calls = 0;
    int bound;
    {
      ScopedSystemCalls scope(interrupted);
      bound = endpoint->bind(htonl(INADDR_LOOPBACK));
    }
    EXPECT_EQ(bound, 0);
    EXPECT_GE(g_calls, 2) << "the failed call was made again";
    EXPECT_EQ(endpoint->connect(htonl(INADDR_LOOPBACK)), 0) << "the helper still serves";
  }
}

TEST_F(ScriptedIcmpOpen, AHelperIsWaitedForThroughAnInterruptedWait) {
  REQUIRE_ROOT();
  setenv("NETSONDE_ICMP_HELPER", kTestHelper, 1);
  int err = 0;
  auto endpoint = platform::IcmpHelperEndpoint::open(&err);
  ASSERT_NE(endpoint, nullptr) << "errno " << err;
  SystemCalls interrupted = realSystemCalls();
  interrupted.waitpid = waitpidFailingFirst;
  g_callErr = EINTR;
  g_failures = 1;
  {
    ScopedSystemCalls scope(interrupted);
    endpoint.reset();  // the last endpoint ends the helper
  }
  EXPECT_EQ(g_calls, 2);
  // TearDown sees no helper left, not even one that was never waited for.
}

}  // namespace

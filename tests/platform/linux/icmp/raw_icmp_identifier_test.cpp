// Where a raw endpoint's identifier comes from, the kernel filter that
// follows the process's identifiers, and how the endpoint reads past what
// is not its answer, through the system-call seam: the socket is an
// eventfd, its options are recorded and its reads scripted, so no
// privilege is needed.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <map>
#include <vector>

#include "platform/linux/icmp/icmp_endpoint.h"
#include "platform/linux/icmp/raw_icmp_endpoint.h"
#include "platform/linux/system_calls.h"

namespace {

using platform::IpAddress;
using platform::RawIcmpEndpoint;
using platform::ScopedSystemCalls;
using platform::SystemCalls;

// What the scripted calls do and saw; a function pointer cannot capture.
struct Script {
  std::deque<std::vector<int>> draws;  // each: -errno, or four bytes
  int filterError = 0;
  std::map<int, std::vector<uint32_t>> filterConstants;  // by descriptor, last attached
  std::vector<int> closed;
};
Script* g_script = nullptr;

int fakeSocket(int, int, int) { return ::eventfd(0, EFD_CLOEXEC); }

int recordOption(int fd, int level, int name, const void* value, socklen_t) {
  if (level == SOL_SOCKET && name == SO_ATTACH_FILTER) {
    if (g_script->filterError != 0) return errno = g_script->filterError, -1;
    const auto* prog = static_cast<const sock_fprog*>(value);
    std::vector<uint32_t> constants;
    for (unsigned i = 0; i < prog->len; ++i) constants.push_back(prog->filter[i].k);
    g_script->filterConstants[fd] = constants;
  }
  return 0;
}

ssize_t scriptedRandom(void* buf, size_t len, unsigned) {
  if (g_script->draws.empty()) return errno = ENOSYS, -1;
  const std::vector<int> d = g_script->draws.front();
  g_script->draws.pop_front();
  if (d.size() == 1) return errno = -d[0], -1;
  auto* out = static_cast<uint8_t*>(buf);
  for (size_t i = 0; i < len && i < d.size(); ++i) out[i] = static_cast<uint8_t>(d[i]);
  return static_cast<ssize_t>(d.size());
}

int recordClose(int fd) {
  g_script->closed.push_back(fd);
  return ::close(fd);
}

class RawIdentifier : public ::testing::Test {
 protected:
  RawIdentifier() {
    g_script = &script;
    calls.socket = fakeSocket;
    calls.setsockopt = recordOption;
    calls.getrandom = scriptedRandom;
    calls.close = recordClose;
  }
  ~RawIdentifier() override { g_script = nullptr; }

  std::unique_ptr<platform::IcmpEndpoint> open(int family, int* err) {
    return RawIcmpEndpoint::open(err, family);
  }
  static uint16_t idOf(const std::unique_ptr<platform::IcmpEndpoint>& e) {
    return static_cast<RawIcmpEndpoint*>(e.get())->wireIdentifier();
  }
  static bool mentions(const std::vector<uint32_t>& constants, uint32_t k) {
    for (uint32_t c : constants)
      if (c == k) return true;
    return false;
  }

  Script script;
  SystemCalls calls = platform::realSystemCalls();
};

TEST_F(RawIdentifier, ComesFromTheKernelsGeneratorAfterAnInterruption) {
  script.draws = {{-EINTR}, {0xAB, 0xCD, 0x00, 0x07}};
  ScopedSystemCalls scope(calls);
  int err = 0;
  auto e = open(AF_INET, &err);
  ASSERT_NE(e, nullptr) << err;
  EXPECT_EQ(idOf(e), 0xABCD);
}

TEST_F(RawIdentifier, TwoLiveEndpointsOfAFamilyNeverShareOne) {
  script.draws = {{0x12, 0x34, 0, 0}, {0x12, 0x34, 0, 1}, {0x56, 0x78, 0, 2}, {0x12, 0x34, 0, 3}};
  ScopedSystemCalls scope(calls);
  int err = 0;
  auto first = open(AF_INET, &err);
  auto second = open(AF_INET, &err);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(idOf(first), 0x1234);
  EXPECT_EQ(idOf(second), 0x5678) << "the repeated draw was drawn again";
  auto otherFamily = open(AF_INET6, &err);
  ASSERT_NE(otherFamily, nullptr);
  EXPECT_EQ(idOf(otherFamily), 0x1234) << "ICMPv6 identifiers are a space of their own";
}

TEST_F(RawIdentifier, EveryFilterOfTheFamilyPassesEveryLiveIdentifier) {
  script.draws = {{0x11, 0x11, 0, 0}, {0x22, 0x22, 0, 0}};
  ScopedSystemCalls scope(calls);
  int err = 0;
  auto sender = open(AF_INET, &err);
  auto receiver = open(AF_INET, &err);
  ASSERT_NE(receiver, nullptr);
  // A trace listens on one socket for the answers to the other's requests.
  for (const auto* e : {&sender, &receiver}) {
    const auto& k = script.filterConstants[(*e)->pollFd()];
    EXPECT_TRUE(mentions(k, 0x1111));
    EXPECT_TRUE(mentions(k, 0x2222));
  }
  const int senderFd = sender->pollFd();
  receiver.reset();
  EXPECT_FALSE(mentions(script.filterConstants[senderFd], 0x2222)) << "a closed one drops out";
}

TEST_F(RawIdentifier, NoEndpointWithoutItsIdentifierOrItsFilter) {
  struct Case {
    const char* what;
    std::deque<std::vector<int>> draws;
    int filterError;
    int expected;
  };
  const Case cases[] = {
      {"no generator", {{-ENOSYS}}, 0, ENOSYS},
      {"the generator fails", {{-EFAULT}}, 0, EFAULT},
      {"the filter cannot be had", {{1, 2, 3, 4}}, ENOMEM, ENOMEM},
  };
  for (const Case& c : cases) {
    script.draws = c.draws;
    script.filterError = c.filterError;
    script.closed.clear();
    ScopedSystemCalls scope(calls);
    int err = 0;
    EXPECT_EQ(open(AF_INET, &err), nullptr) << c.what;
    EXPECT_EQ(err, c.expected) << c.what;
    EXPECT_EQ(script.closed.size(), 1u) << c.what << ": the socket is closed again";
  }
}

int refusedByKind(int, int type, int) {
  errno = (type & SOCK_RAW) == SOCK_RAW ? EPERM : EACCES;
  return -1;
}

// A user whom neither raw nor unprivileged ICMPv6 sockets admit is told of
// the missing access, whether or not some other kind serves the family.
TEST(OpenIcmpEndpoint, NoAccessReadsAsAccessDeniedOnEitherFamily) {
  SystemCalls calls = platform::realSystemCalls();
  calls.socket = refusedByKind;
  ScopedSystemCalls scope(calls);
  ::setenv("NETSONDE_ICMP_HELPER", "", 1);
  for (const int family : {AF_INET, AF_INET6}) {
    int err = 0;
    EXPECT_EQ(platform::openIcmpEndpoint(family, &err), nullptr);
    EXPECT_EQ(err, EACCES) << family;
  }
  int err = 0;
  EXPECT_EQ(platform::openIcmpEndpoint(AF_UNIX, &err), nullptr);
  EXPECT_EQ(err, EAFNOSUPPORT);
  ::unsetenv("NETSONDE_ICMP_HELPER");
}

}  // namespace

namespace {

// What the scripted socket hands up, one entry per recvmsg: -errno, or a
// datagram. Every send succeeds.
std::deque<std::vector<int>> g_reads;

ssize_t scriptedRecvmsg(int, msghdr* msg, int) {
  if (g_reads.empty()) return errno = EAGAIN, -1;
  const std::vector<int> r = g_reads.front();
  g_reads.pop_front();
  if (r.size() == 1) return errno = -r[0], -1;
  auto* out = static_cast<uint8_t*>(msg->msg_iov[0].iov_base);
  for (size_t i = 0; i < r.size(); ++i) out[i] = static_cast<uint8_t>(r[i]);
  msg->msg_namelen = 0;
  return static_cast<ssize_t>(r.size());
}

ssize_t sentWhole(int, const void*, size_t len, int, const sockaddr*, socklen_t) {
  return static_cast<ssize_t>(len);
}

// An echo reply from 10.0.0.9 under `id` and `seq`, with 4 zero data bytes
// and an all-zero nonce (its checksum is not checked on the way in, only
// recomputed).
std::vector<int> replyFrom9(int id, int seq) {
  std::vector<int> d = {0x45, 0, 0,  40, 0,       0,         0,        0,         64, 1,
                        0,    0, 10, 0,  0,       9,         10,       0,         0,  1,
                        0,    0, 0,  0,  id >> 8, id & 0xFF, seq >> 8, seq & 0xFF};
  d.resize(40, 0);
  return d;
}

TEST_F(RawIdentifier, ReadingGoesOnPastSignalsPendingErrorsAndForeignDatagrams) {
  script.draws = {{0xAB, 0xCD, 0x00, 0x01}, std::vector<int>(8, 0)};  // identifier, then nonce
  calls.recvmsg = scriptedRecvmsg;
  calls.sendto = sentWhole;
  ScopedSystemCalls scope(calls);
  int err = 0;
  auto e = open(AF_INET, &err);
  ASSERT_NE(e, nullptr);
  const uint8_t page[12] = {8, 0, 0xF7, 0xFF};
  ASSERT_EQ(e->sendTo(page, sizeof page, IpAddress(htonl(0x0A000009))), 12);

  g_reads = {{-EINTR}, {-ECONNREFUSED}, replyFrom9(0x1234, 1), replyFrom9(0xABCD, 1)};
  EXPECT_TRUE(e->hasAnswer()) << "ours, behind a signal, an error and a foreign reply";
  uint8_t buf[64];
  IpAddress from;
  ASSERT_EQ(e->recvFrom(buf, sizeof buf, &from), 32);
  EXPECT_EQ(buf[24] << 8 | buf[25], 0) << "the page's identifier";
  EXPECT_EQ(buf[26] << 8 | buf[27], 0) << "and sequence";
  EXPECT_EQ(from.ipv4(), htonl(0x0A000009));

  g_reads = {replyFrom9(0xABCD, 2)};
  EXPECT_FALSE(e->hasAnswer()) << "our identifier, but a sequence never sent";
}

TEST_F(RawIdentifier, AFailureMetWhileLookingIsTheNextReceivesResult) {
  script.draws = {{0x00, 0x01, 0x00, 0x01}};
  calls.recvmsg = scriptedRecvmsg;
  ScopedSystemCalls scope(calls);
  int err = 0;
  auto e = open(AF_INET, &err);
  ASSERT_NE(e, nullptr);
  g_reads = {{-ENOMEM}};
  EXPECT_TRUE(e->hasAnswer()) << "news for the caller";
  uint8_t buf[64];
  EXPECT_EQ(e->recv(buf, sizeof buf), -ENOMEM);
  EXPECT_EQ(e->recv(buf, sizeof buf), -EAGAIN);
  EXPECT_FALSE(e->hasAnswer());
}

}  // namespace

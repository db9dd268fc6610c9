// The thread that reads every unprivileged ICMP socket of the process: the
// first endpoint starts it and the last one stops it, also when two threads
// create and close endpoints at once; a create that cannot get the hub its
// descriptor or its thread fails with the matching error and leaves nothing.
// On loopback in a network namespace of the test's own (root makes it).
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/icmp/icmp_dgram_endpoint.h"
#include "platform/linux/system_calls.h"
#include "platform/linux/wsa_error.h"
#include "platform/wire/echo_match.h"
#include "platform/wire/icmp_parse.h"
#include "tests/support/privilege.h"

namespace {

using namespace std::chrono_literals;
using platform::IcmpDgramEndpoint;
using platform::ScopedSystemCalls;
using platform::SystemCalls;
using Clock = std::chrono::steady_clock;

size_t entriesOf(const char* folder) {
  size_t n = 0;
  if (DIR* d = opendir(folder)) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

bool enterOwnLoopback(std::string* why) {
  if (geteuid() != 0) return *why = "needs root to make a network namespace", false;
  if (unshare(CLONE_NEWNET) != 0) return *why = "unshare failed", false;
  for (const char* step :
       {"ip link set lo up", "echo '0 2147483647' > /proc/sys/net/ipv4/ping_group_range"}) {
    if (std::system((std::string("(") + step + ") >/dev/null 2>&1").c_str()) != 0)
      return *why = std::string("set-up step failed: ") + step, false;
  }
  return true;
}

// One endpoint's life: open, echo to 127.0.0.1 and read the answer, close.
// An empty text means it went as it should. An echo that goes unanswered for
// half a second is sent again, at most `*resends` times in all: the kernel
// may drop a datagram on a loaded machine, and that is not the hub's fault;
// a hub that stops reading a socket, or loses answers as a habit, still
// fails.
std::string echoRound(uint16_t identifier, uint16_t sequence, int* resends) {
  int err = 0;
  auto e = IcmpDgramEndpoint::open(&err);
  if (!e) return "open failed, errno " + std::to_string(err);
  const uint32_t loopback = inet_addr("127.0.0.1");
  if (e->connect(loopback) != 0) return "connect failed";
  const uint8_t data[14] = {1, 2, 3};
  const std::vector<uint8_t> request = platform::buildEcho(identifier, sequence, data, sizeof data);
  auto send = [&] {
    return e->send(request.data(), request.size()) == static_cast<ssize_t>(request.size());
  };
  if (!send()) return "send failed";
  // Until it is connected, an endpoint also hears the other thread's
  // answers, as an unconnected raw socket would: those are passed over.
  const auto deadline = Clock::now() + 2s;
  auto resendAt = Clock::now() + 500ms;
  for (;;) {
    if (Clock::now() >= deadline) return "no answer within 2 s";
    if (Clock::now() >= resendAt) {
      if (--*resends < 0) return "no answer within 0.5 s, and no resend left";
      if (!send()) return "send failed";
      resendAt = Clock::now() + 500ms;
    }
    pollfd p{e->pollFd(), POLLIN, 0};
    if (poll(&p, 1, 100) < 0) return "poll failed, errno " + std::to_string(errno);
    uint8_t reply[1024];
    const ssize_t n = e->recv(reply, sizeof reply);
    if (n == -EAGAIN) continue;
    if (n != 20 + static_cast<ssize_t>(request.size())) return "answer of " + std::to_string(n);
    if (reply[20] != platform::icmp::kEchoReply) return "not an echo reply";
    if ((reply[24] << 8 | reply[25]) == identifier && (reply[26] << 8 | reply[27]) == sequence)
      break;
  }
  return "";
}

std::string echoRound(uint16_t identifier, uint16_t sequence) {
  int resends = 0;
  return echoRound(identifier, sequence, &resends);
}

class DgramHub : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    const bool ok = enterOwnLoopback(&why);
    REQUIRE_LAB(ok, why);
    fdsBefore_ = entriesOf("/proc/self/fd");
    threadsBefore_ = entriesOf("/proc/self/task");
  }

  void expectNothingLeft() {
    EXPECT_EQ(entriesOf("/proc/self/fd"), fdsBefore_) << "descriptors left open";
    // A joined thread may stay listed for a moment after the join returns.
    size_t threads = entriesOf("/proc/self/task");
    for (int i = 0; i < 200 && threads > threadsBefore_; ++i) {
      usleep(10000);
      threads = entriesOf("/proc/self/task");
    }
    EXPECT_EQ(threads, threadsBefore_) << "threads left running";
  }

 private:
  size_t fdsBefore_ = 0;
  size_t threadsBefore_ = 0;
};

TEST_F(DgramHub, TwoThreadsCreatingAndClosingEndpointsNeverHang) {
  constexpr int kRounds = 2000;
  const auto deadline = Clock::now() + 60s;
  auto loop = [&](uint16_t identifier) {
    int done = 0;
    int resends = 1;
    for (; done < kRounds && Clock::now() < deadline; ++done) {
      const std::string fault = echoRound(identifier, static_cast<uint16_t>(done), &resends);
      if (!fault.empty()) return "round " + std::to_string(done) + ": " + fault;
    }
    return done == kRounds ? std::string() : "only " + std::to_string(done) + " rounds in 60 s";
  };
  auto first = std::async(std::launch::async, loop, uint16_t{0x1111});
  auto second = std::async(std::launch::async, loop, uint16_t{0x2222});
  for (auto* run : {&first, &second}) {
    if (run->wait_for(90s) != std::future_status::ready) {
      // A thread stuck in a close cannot be joined: end here, loudly.
      std::fprintf(stderr, "an endpoint's create or close hangs\n");
      std::_Exit(1);
    }
    EXPECT_EQ(run->get(), "");
  }
  expectNothingLeft();
}

// The scripted calls: which eventfd() call fails, and whether a thread can
// be had.
std::atomic<int> g_eventfdCalls{0};
std::atomic<int> g_failingEventfd{0};

int eventfdFailingOnce(unsigned initial, int flags) {
  if (++g_eventfdCalls == g_failingEventfd) return errno = EMFILE, -1;
  return platform::realSystemCalls().eventfd(initial, flags);
}

int noThread(std::thread*, std::function<void()>) { return EAGAIN; }

TEST_F(DgramHub, CreateWithoutDescriptorsFailsWithTooManyOpenFilesAndLeavesNothing) {
  // The first eventfd is the endpoint's queue count; the second the hub's
  // wake-up, made as the first endpoint starts the hub.
  for (int failing : {1, 2}) {
    SCOPED_TRACE("eventfd call " + std::to_string(failing) + " fails");
    g_eventfdCalls = 0;
    g_failingEventfd = failing;
    SystemCalls calls = platform::realSystemCalls();
    calls.eventfd = eventfdFailingOnce;
    int err = 0;
    {
      ScopedSystemCalls scope(calls);
      EXPECT_EQ(IcmpDgramEndpoint::open(&err), nullptr);
    }
    EXPECT_EQ(err, EMFILE);
    EXPECT_EQ(platform::wsaFromErrno(err), 10024);
    expectNothingLeft();
    EXPECT_EQ(echoRound(0x3333, 1), "") << "the next create serves as ever";
  }
  expectNothingLeft();
}

TEST_F(DgramHub, CreateWithoutAThreadFailsWithNoBufferSpaceAndLeavesNothing) {
  SystemCalls calls = platform::realSystemCalls();
  calls.startThread = noThread;
  int err = 0;
  {
    ScopedSystemCalls scope(calls);
    EXPECT_EQ(IcmpDgramEndpoint::open(&err), nullptr);
  }
  EXPECT_EQ(platform::wsaFromErrno(err), 10055);
  expectNothingLeft();
  EXPECT_EQ(echoRound(0x4444, 1), "") << "not left marked as running";
  expectNothingLeft();
}

ssize_t writeFailing(int, const void*, size_t) { return errno = EAGAIN, -1; }

// A datagram whose count cannot be raised is not queued either: what recv()
// can take and what the descriptor tells stay the same.
TEST_F(DgramHub, AnAnswerThatCannotBeCountedIsNotQueued) {
  SystemCalls calls = platform::realSystemCalls();
  calls.write = writeFailing;
  {
    int err = 0;
    auto e = IcmpDgramEndpoint::open(&err);
    ASSERT_NE(e, nullptr) << "errno " << err;
    ASSERT_EQ(e->connect(inet_addr("127.0.0.1")), 0);
    const std::vector<uint8_t> request = platform::buildEcho(0x5555, 1, nullptr, 0);
    {
      ScopedSystemCalls scope(calls);
      ASSERT_EQ(e->send(request.data(), request.size()), static_cast<ssize_t>(request.size()));
      std::this_thread::sleep_for(300ms);  // the answer comes within microseconds
    }
    pollfd p{e->pollFd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);
    uint8_t reply[1024];
    EXPECT_EQ(e->recv(reply, sizeof reply), -EAGAIN);
  }
  expectNothingLeft();
}

}  // namespace

// The echo service when its ICMP comes from the helper, and the helper goes
// away while a call waits for the answer, or between calls: the call under
// way fails, the helper is reaped and a new one serves the same handle.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/linux/icmp/icmp_helper_endpoint.h"
#include "platform/linux/icmp/icmp_service.h"
#include "tests/support/privilege.h"

namespace {

using namespace platform;

bool writeFile(const char* path, const char* text) {
  std::ofstream f(path);
  return static_cast<bool>(f << text);
}

// This process without CAP_NET_RAW, in a network of its own where nobody may
// open unprivileged ICMP sockets and echo requests go unanswered (or, with
// `answering`, only those to 10.99.1.2, routed to nobody): its echo service
// can only use the helper. Runs in a child process of the test.
bool onlyTheHelperIsLeft(bool answering = false) {
  if (unshare(CLONE_NEWNET) != 0) return false;
  if (std::system("ip link set lo up >/dev/null 2>&1") != 0) return false;
  if (std::system("ip route add 10.99.1.0/24 dev lo >/dev/null 2>&1") != 0) return false;
  if (!writeFile("/proc/sys/net/ipv4/ping_group_range", "1 0")) return false;
  if (!writeFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", answering ? "0" : "1")) return false;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  // The bounding set keeps it, so that the helper, started by root, has it.
  data[0].effective &= ~(1u << CAP_NET_RAW);
  data[0].permitted &= ~(1u << CAP_NET_RAW);
  data[0].inheritable &= ~(1u << CAP_NET_RAW);
  if (syscall(SYS_capset, &header, data) != 0) return false;
  return setenv("NETSONDE_ICMP_HELPER", NETSONDE_TEST_HELPER, 1) == 0;
}

pid_t onlyChild() {
  std::ifstream f("/proc/self/task/" + std::to_string(getpid()) + "/children");
  pid_t pid = 0;
  f >> pid;
  return pid;
}

void killChildren() {
  std::ifstream f("/proc/self/task/" + std::to_string(getpid()) + "/children");
  pid_t pid;
  while (f >> pid) kill(pid, SIGKILL);
}

// The status of one echo of the handle to `to`, within `timeoutMs`.
uint32_t echoStatus(LinuxIcmp& icmp, HANDLE h, const char* to, uint32_t timeoutMs) {
  const uint8_t request[20] = {};
  IpOptionInformation options{};
  options.Ttl = 255;
  uint8_t reply[140];
  icmp.IcmpSendEcho(h, inet_addr(to), request, sizeof request, &options, reply, sizeof reply,
                    timeoutMs);
  IcmpEchoReply first;
  std::memcpy(&first, reply, sizeof first);
  return first.Status;
}

// Until the watch has started a new helper, for at most five seconds.
bool restartedWithin5s() {
  for (int i = 0; i < 500; ++i) {
    if (helperEndings().restarted > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool isGone(pid_t pid) { return access(("/proc/" + std::to_string(pid)).c_str(), F_OK) != 0; }

// kill -9 of the helper during an echo that waits (`during`) or between two
// echoes; prints what each echo gave and what the watch saw.
void killTheHelper(bool during) {
  if (!onlyTheHelperIsLeft(true)) {
    std::fprintf(stderr, "set-up failed\n");
    std::exit(2);
  }
  LinuxIcmp icmp;
  const HANDLE h = icmp.IcmpCreateFile();
  if (h == kInvalidIcmpHandle) std::exit(2);
  const uint32_t before = echoStatus(icmp, h, "127.0.0.1", 5000);
  const pid_t first = onlyChild();
  uint32_t underWay = 0;
  if (during) {
    std::thread killer([first] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(first, SIGKILL);
    });
    underWay = echoStatus(icmp, h, "10.99.1.2", 10000);
    killer.join();
  } else {
    kill(first, SIGKILL);
  }
  const bool restarted = restartedWithin5s();
  const uint32_t after = echoStatus(icmp, h, "127.0.0.1", 5000);
  const pid_t second = onlyChild();
  const HelperEndings seen = helperEndings();
  std::fprintf(stderr, "before %u under way %u after %u; ended %llu restarted %llu%s%s%s\n", before,
               underWay, after, static_cast<unsigned long long>(seen.ended),
               static_cast<unsigned long long>(seen.restarted), restarted ? "" : " late",
               isGone(first) ? "" : ", the old one not reaped",
               second != 0 && second != first ? "" : ", no new helper");
  icmp.IcmpCloseHandle(h);
  std::exit(0);
}

void echoWhileTheHelperIsKilled() {
  if (!onlyTheHelperIsLeft()) {
    std::fprintf(stderr, "set-up failed\n");
    std::exit(2);
  }
  LinuxIcmp icmp;
  const HANDLE h = icmp.IcmpCreateFile();
  if (h == kInvalidIcmpHandle) {
    std::fprintf(stderr, "no helper\n");
    std::exit(2);
  }
  std::thread killer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    killChildren();
  });
  const uint8_t request[20] = {};
  IpOptionInformation options{};
  options.Ttl = 255;
  uint8_t reply[140];
  std::memset(reply, 0xAB, sizeof reply);
  const auto start = std::chrono::steady_clock::now();
  icmp.IcmpSendEcho(h, inet_addr("127.0.0.1"), request, sizeof request, &options, reply,
                    sizeof reply, 10000);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  killer.join();
  IcmpEchoReply first;
  std::memcpy(&first, reply, sizeof first);
  uint32_t from;
  std::memcpy(&from, first.Address, 4);
  std::fprintf(stderr, "status %u from %u\n", first.Status, from);
  icmp.IcmpCloseHandle(h);
  // Ten seconds would mean that it went on waiting on the hung-up channel.
  std::exit(ms < 5000 ? 0 : 1);
}

TEST(EchoServiceOverHelper, AHelperThatGoesAwayEndsTheCallWithAFailure) {
  REQUIRE_ROOT();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(echoWhileTheHelperIsKilled(), ::testing::ExitedWithCode(0), "status 11050 from 0\n");
}

// The echo under way fails at once, as for a helper that went away; the
// old helper is reaped, a new one started once, and the same handle is
// served by it.
TEST(EchoServiceOverHelper, AHelperKilledDuringAnEchoIsReapedAndReplaced) {
  REQUIRE_ROOT();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(killTheHelper(true), ::testing::ExitedWithCode(0),
              "before 0 under way 11050 after 0; ended 1 restarted 1\n");
}

// Between two echoes nothing is under way: the next echo is answered.
TEST(EchoServiceOverHelper, AHelperKilledBetweenEchoesIsReplacedBeforeTheNext) {
  REQUIRE_ROOT();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(killTheHelper(false), ::testing::ExitedWithCode(0),
              "before 0 under way 0 after 0; ended 1 restarted 1\n");
}

}  // namespace

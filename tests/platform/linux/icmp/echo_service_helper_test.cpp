// The echo service when its ICMP comes from the helper, and the helper goes
// away while a call waits for the answer.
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

#include "platform/linux/icmp/icmp_service.h"
#include "tests/support/privilege.h"

namespace {

using namespace platform;

bool writeFile(const char* path, const char* text) {
  std::ofstream f(path);
  return static_cast<bool>(f << text);
}

// This process without CAP_NET_RAW, in a network of its own where nobody may
// open unprivileged ICMP sockets and echo requests go unanswered: its echo
// service can only use the helper. Runs in a child process of the test.
bool onlyTheHelperIsLeft() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  if (std::system("ip link set lo up >/dev/null 2>&1") != 0) return false;
  if (!writeFile("/proc/sys/net/ipv4/ping_group_range", "1 0")) return false;
  if (!writeFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1")) return false;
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

void killChildren() {
  std::ifstream f("/proc/self/task/" + std::to_string(getpid()) + "/children");
  pid_t pid;
  while (f >> pid) kill(pid, SIGKILL);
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

}  // namespace

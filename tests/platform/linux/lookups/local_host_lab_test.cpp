// The host's own name on a stock Debian system, where the hosts file maps
// it to 127.0.1.1: both lookups give the interfaces' addresses instead,
// the default route's first.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/lookups/lookups.h"
#include "platform/linux/sockets/sockets.h"
#include "tests/platform/linux/private_net.h"
#include "tests/support/privilege.h"

namespace {

using namespace platform_test;

// Walks the null-terminated address list and turns each four-byte entry into dotted text. The
// list's order is kept, so comparing the result also checks which address comes first. A null h
// must be ruled out by the caller.
std::vector<std::string> addressesOf(const platform::HostEnt* h) {
  std::vector<std::string> out;
  for (char** p = h->h_addr_list; *p; ++p) {
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, *p, text, sizeof text);
    out.emplace_back(text);
  }
  return out;
}

// The vector comparison is strict about order: kLabPrimary leads because the lab's default route
// leaves by the interface that carries it.
const std::vector<std::string> kExpected = {kLabPrimary, kLabSecondary};

TEST(LocalHostLab, BlockingLookupGivesInterfaceAddresses) {
  std::string why;
  REQUIRE_LAB(enterLocalHostLab(&why), why);
  platform::LinuxSockets sockets;
  const platform::HostEnt* h = sockets.gethostbyname(kLabHostName);
  ASSERT_NE(h, nullptr) << sockets.WSAGetLastError();
  EXPECT_STREQ(h->h_name, kLabHostName);
  EXPECT_EQ(addressesOf(h), kExpected);
}

TEST(LocalHostLab, AsynchronousLookupGivesInterfaceAddresses) {
  std::string why;
  REQUIRE_LAB(enterLocalHostLab(&why), why);
  platform::LinuxLookups lookups;
  std::mutex m;
  std::condition_variable cv;
  bool posted = false;
  // The notifier only raises a flag under the mutex. The message itself is fetched afterwards with
  // PeekMessageA, and an early notification is not lost because the wait checks the flag first.
  lookups.setPostNotifier([&] {
    std::lock_guard lock(m);
    posted = true;
    cv.notify_all();
  });
  // The answer is read in place as a HostEnt, which holds pointers, hence the alignment. Zeroing
  // it makes a null h_name below mean that nothing was written.
  alignas(alignof(void*)) char area[1024] = {};
  const uint32_t msg = lookups.RegisterWindowMessageA("SP_READY");
  ASSERT_NE(lookups.WSAAsyncGetHostByName(1, msg, kLabHostName, area, sizeof area), 0u);
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return posted; }));
  }
  platform::MSG got{};
  ASSERT_TRUE(lookups.PeekMessageA(&got, 1, msg, msg, 1));
  const auto* h = reinterpret_cast<const platform::HostEnt*>(area);
  ASSERT_NE(h->h_name, nullptr);
  EXPECT_EQ(addressesOf(h), kExpected);
}

}  // namespace

// The asynchronous lookups over the system's own databases: /etc/hosts for
// "localhost" and 127.0.0.1, the services file for ports. No query leaves
// the host.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/linux/lookups/lookups.h"
#include "platform/linux/system_calls.h"
#include "platform/linux/wsa_error.h"

namespace {

using namespace std::chrono_literals;
using platform::HostEnt;
using platform::MSG;
using platform::ServEnt;

constexpr platform::HWND kWindow = 0x77;
constexpr char kCanary = '\x5A';
constexpr int kArea = 1024;

struct GuardedArea {
  alignas(alignof(void*)) char bytes[kArea + 256];
  GuardedArea() { std::memset(bytes, kCanary, sizeof bytes); }
  bool untouchedFrom(size_t from) const {
    for (size_t i = from; i < sizeof bytes; ++i)
      if (bytes[i] != kCanary) return false;
    return true;
  }
  bool inside(const void* p) const {
    return static_cast<const char*>(p) >= bytes && static_cast<const char*>(p) < bytes + kArea;
  }
};

class AsyncLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    lookups.setPostNotifier([this] {
      std::lock_guard lock(mutex);
      ++posts;
      posted.notify_all();
    });
    msgNumber = lookups.RegisterWindowMessageA("SP_READY");
  }

  // Sleeps until `count` posts were notified, at most `bound`.
  bool waitForPosts(int count, std::chrono::milliseconds bound = 10s) {
    std::unique_lock lock(mutex);
    return posted.wait_for(lock, bound, [&] { return posts >= count; });
  }

  bool take(MSG* msg) { return lookups.PeekMessageA(msg, kWindow, msgNumber, msgNumber, 1) != 0; }

  platform::LinuxLookups lookups;
  uint32_t msgNumber = 0;
  std::mutex mutex;
  std::condition_variable posted;
  int posts = 0;
};

TEST_F(AsyncLookups, ByNameFillsTheAreaInsideItsBounds) {
  GuardedArea area;
  const auto task =
      lookups.WSAAsyncGetHostByName(kWindow, msgNumber, "localhost", area.bytes, kArea);
  ASSERT_NE(task, 0u);
  ASSERT_TRUE(waitForPosts(1));
  // Nothing is written before the completion is taken off the queue.
  EXPECT_TRUE(area.untouchedFrom(0));
  MSG msg{};
  ASSERT_TRUE(take(&msg));
  EXPECT_EQ(msg.wParam, task);
  EXPECT_EQ(msg.hwnd, kWindow);
  EXPECT_EQ(msg.lParam, kArea);  // no error, the area's length
  const auto* h = reinterpret_cast<const HostEnt*>(area.bytes);
  ASSERT_TRUE(area.inside(h->h_name));
  EXPECT_STREQ(h->h_name, "localhost");
  ASSERT_TRUE(area.inside(h->h_addr_list));
  ASSERT_TRUE(area.inside(h->h_addr_list[0]));
  EXPECT_EQ(static_cast<uint8_t>(h->h_addr_list[0][0]), 127);
  ASSERT_TRUE(area.inside(h->h_aliases));
  EXPECT_TRUE(area.untouchedFrom(kArea));
  EXPECT_EQ(lookups.outstanding(), 0u);
}

TEST_F(AsyncLookups, ByAddressFindsTheHostsEntry) {
  GuardedArea area;
  const uint32_t loopback = htonl(INADDR_LOOPBACK);
  const auto task = lookups.WSAAsyncGetHostByAddr(
      kWindow, msgNumber, reinterpret_cast<const char*>(&loopback), 4, 2, area.bytes, kArea);
  ASSERT_NE(task, 0u);
  ASSERT_TRUE(waitForPosts(1));
  MSG msg{};
  ASSERT_TRUE(take(&msg));
  EXPECT_EQ(msg.lParam >> 16, 0);
  const auto* h = reinterpret_cast<const HostEnt*>(area.bytes);
  ASSERT_TRUE(area.inside(h->h_name));
  EXPECT_GT(std::strlen(h->h_name), 0u);
  EXPECT_EQ(std::memcmp(h->h_addr_list[0], &loopback, 4), 0);
}

TEST_F(AsyncLookups, ARecordThatDoesNotFitCompletesWithNoRecord) {
  GuardedArea area;
  constexpr int kSmall = 24;  // room for the record's head alone
  ASSERT_NE(lookups.WSAAsyncGetHostByName(kWindow, msgNumber, "localhost", area.bytes, kSmall), 0u);
  ASSERT_TRUE(waitForPosts(1));
  MSG msg{};
  ASSERT_TRUE(take(&msg));
  EXPECT_EQ(msg.lParam >> 16, 10055);
  EXPECT_EQ(msg.lParam & 0xFFFF, kSmall);
  EXPECT_TRUE(area.untouchedFrom(0));
}

TEST_F(AsyncLookups, ACancelledRequestNeverPostsNorWrites) {
  GuardedArea area;
  const auto task =
      lookups.WSAAsyncGetHostByName(kWindow, msgNumber, "localhost", area.bytes, kArea);
  ASSERT_NE(task, 0u);
  EXPECT_EQ(lookups.WSACancelAsyncRequest(task), 0);
  // A lookup of localhost ends in well under a second; give it that long.
  waitForPosts(1, 1s);
  MSG msg{};
  EXPECT_FALSE(take(&msg));
  EXPECT_TRUE(area.untouchedFrom(0));
  EXPECT_EQ(lookups.outstanding(), 0u);
  // Cancelled once, it is no longer known.
  EXPECT_EQ(lookups.WSACancelAsyncRequest(task), -1);
}

TEST_F(AsyncLookups, ACompletedRequestCannotBeCancelled) {
  GuardedArea area;
  const auto task =
      lookups.WSAAsyncGetHostByName(kWindow, msgNumber, "localhost", area.bytes, kArea);
  ASSERT_TRUE(waitForPosts(1));
  MSG msg{};
  ASSERT_TRUE(take(&msg));
  EXPECT_EQ(lookups.WSACancelAsyncRequest(task), -1);
}

TEST_F(AsyncLookups, ManyAtOnceAllCompleteIntoTheirOwnAreas) {
  constexpr int kCount = 24;  // more than the workers
  std::vector<GuardedArea> areas(kCount);
  std::map<platform::HANDLE, size_t> byTask;
  for (size_t i = 0; i < areas.size(); ++i) {
    const auto t =
        lookups.WSAAsyncGetHostByName(kWindow, msgNumber, "localhost", areas[i].bytes, kArea);
    ASSERT_NE(t, 0u);
    byTask[t] = i;
  }
  ASSERT_TRUE(waitForPosts(kCount));
  MSG msg{};
  int taken = 0;
  while (taken < kCount && take(&msg)) {
    ++taken;
    const auto& area = areas[byTask.at(msg.wParam)];
    const auto* h = reinterpret_cast<const HostEnt*>(area.bytes);
    ASSERT_TRUE(area.inside(h->h_name));
    EXPECT_STREQ(h->h_name, "localhost");
  }
  EXPECT_EQ(taken, kCount);
}

TEST_F(AsyncLookups, RefusedRequestsReturnNoTask) {
  GuardedArea area;
  const uint32_t a = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(lookups.WSAAsyncGetHostByName(kWindow, msgNumber, nullptr, area.bytes, kArea), 0u);
  EXPECT_EQ(
      lookups.WSAAsyncGetHostByName(kWindow, msgNumber, "localhost", area.bytes + 1, kArea - 1),
      0u);
  EXPECT_EQ(lookups.WSAAsyncGetHostByAddr(kWindow, msgNumber, reinterpret_cast<const char*>(&a), 4,
                                          23, area.bytes, kArea),
            0u);
  EXPECT_TRUE(area.untouchedFrom(0));
  EXPECT_EQ(posts, 0);
}

TEST_F(AsyncLookups, SameNameSameMessageNumber) {
  EXPECT_EQ(lookups.RegisterWindowMessageA("SP_READY"), msgNumber);
  EXPECT_NE(lookups.RegisterWindowMessageA("SS_READY"), msgNumber);
  EXPECT_EQ(lookups.RegisterWindowMessageA("SS_READY"), lookups.RegisterWindowMessageA("SS_READY"));
}

struct ServCase {
  uint16_t port;
  const char* proto;
  const char* name;  // nullptr: no such service
};

class ServiceLookup : public AsyncLookups, public ::testing::WithParamInterface<ServCase> {};

TEST_P(ServiceLookup, CompletesBeforeTheCallReturns) {
  const auto& c = GetParam();
  GuardedArea area;
  const uint32_t servMsg = lookups.RegisterWindowMessageA("SS_READY");
  const auto task =
      lookups.WSAAsyncGetServByPort(kWindow, servMsg, htons(c.port), c.proto, area.bytes, kArea);
  ASSERT_NE(task, 0u);
  EXPECT_EQ(posts, 1);  // posted, and the window woken, already
  MSG msg{};
  ASSERT_TRUE(lookups.PeekMessageA(&msg, kWindow, servMsg, servMsg, 1));
  EXPECT_EQ(msg.wParam, task);
  const auto* s = reinterpret_cast<const ServEnt*>(area.bytes);
  if (c.name == nullptr) {
    EXPECT_NE(msg.lParam >> 16, 0);
    EXPECT_TRUE(area.untouchedFrom(0));
    return;
  }
  EXPECT_EQ(msg.lParam >> 16, 0);
  ASSERT_TRUE(area.inside(s->s_name));
  EXPECT_STREQ(s->s_name, c.name);
  EXPECT_EQ(s->s_port, static_cast<int16_t>(htons(c.port)));
  ASSERT_TRUE(area.inside(s->s_proto));
  EXPECT_STREQ(s->s_proto, c.proto);
  EXPECT_TRUE(area.untouchedFrom(kArea));
}

INSTANTIATE_TEST_SUITE_P(Cases, ServiceLookup,
                         ::testing::Values(ServCase{22, "tcp", "ssh"},
                                           ServCase{53, "udp", "domain"},
                                           ServCase{25, "tcp", "smtp"},
                                           ServCase{4, "tcp", nullptr}));

int noThread(std::thread*, std::function<void()>) { return EAGAIN; }

// Without a worker to run it, a lookup is refused at once rather than
// queued for a worker that never comes.
TEST_F(AsyncLookups, WithoutAWorkerThreadTheRequestIsRefusedWithNoBufferSpace) {
  GuardedArea area;
  platform::SystemCalls calls = platform::realSystemCalls();
  calls.startThread = noThread;
  platform::HANDLE task;
  {
    platform::ScopedSystemCalls scope(calls);
    task = lookups.WSAAsyncGetHostByName(kWindow, msgNumber, "localhost", area.bytes, kArea);
  }
  EXPECT_EQ(task, 0u);
  EXPECT_EQ(platform::lastWsaError(), 10055);
  EXPECT_EQ(lookups.outstanding(), 0u);
  EXPECT_NE(lookups.WSAAsyncGetHostByName(kWindow, msgNumber, "localhost", area.bytes, kArea), 0u);
  EXPECT_TRUE(waitForPosts(1));
}

}  // namespace

// Lookups that were cancelled while the resolver waits on the lab's silent
// DNS server: their workers stay in the resolver for up to a minute
// (timeout:30 attempts:2), and a fresh lookup must not wait behind them,
// nor behind one asked together with it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/lookups/lookups.h"
#include "tests/netlab/lab.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr platform::HWND kWindow = 0x77;
constexpr int kArea = 1024;
// What the pool may hold at most: the workers of live lookups and those
// still stuck in cancelled ones.
constexpr size_t kMostThreads = 8 + 32;

size_t threadsOfThisProcess() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

struct alignas(alignof(void*)) Area {
  char bytes[kArea];
};

class CancelledLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    for (platform::LinuxLookups* pool : {&lookups, &fresh}) {
      pool->setPostNotifier([this] {
        std::lock_guard lock(mutex);
        ++posts;
        posted.notify_all();
      });
      msgNumber = pool->RegisterWindowMessageA("SP_READY");
    }
  }

  // Seconds until the answer for "localhost" is posted; 15 at most.
  double localhostLookupSeconds(platform::LinuxLookups& pool) {
    Area area;
    std::unique_lock lock(mutex);
    const int before = posts;
    const auto start = Clock::now();
    lock.unlock();
    EXPECT_NE(pool.WSAAsyncGetHostByName(kWindow, msgNumber, "localhost", area.bytes, kArea), 0u);
    lock.lock();
    posted.wait_for(lock, 15s, [&] { return posts > before; });
    lock.unlock();
    platform::MSG msg{};
    EXPECT_NE(pool.PeekMessageA(&msg, kWindow, msgNumber, msgNumber, 1), 0) << "no answer";
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  // Starts `count` lookups of the silent zone's name, one by one so that
  // each gets a worker into the resolver, and cancels them all.
  void startAndCancelSilentLookups(int count) {
    const std::string silent = netlab::env("NETLAB_NAME_SILENT");
    std::vector<platform::HANDLE> tasks;
    for (int i = 0; i < count; ++i) {
      tasks.push_back(lookups.WSAAsyncGetHostByName(kWindow, msgNumber, silent.c_str(),
                                                    silentAreas[i % 8].bytes, kArea));
      EXPECT_NE(tasks.back(), 0u);
      std::this_thread::sleep_for(30ms);
    }
    std::this_thread::sleep_for(100ms);
    for (const platform::HANDLE task : tasks) EXPECT_EQ(lookups.WSACancelAsyncRequest(task), 0);
  }

  Area silentAreas[8];
  platform::LinuxLookups lookups;
  platform::LinuxLookups fresh;  // a pool of its own, for the lookup alone
  uint32_t msgNumber = 0;
  std::mutex mutex;
  std::condition_variable posted;
  int posts = 0;
};

TEST_F(CancelledLookups, AFreshLookupAfterEightCancelledOnesAnswersAsFastAsAlone) {
  NETLAB_REQUIRE_LAB();
  const double alone = localhostLookupSeconds(fresh);
  startAndCancelSilentLookups(8);
  const double afterCancels = localhostLookupSeconds(lookups);
  std::printf("localhost alone %.3f s, after 8 cancelled lookups %.3f s\n", alone, afterCancels);
  EXPECT_LT(afterCancels, alone + 0.5);
  EXPECT_EQ(lookups.outstanding(), 0u);
}

// One worker idles after a lookup; two asked together must not share it.
TEST_F(CancelledLookups, ALookupAskedTogetherWithASilentOneDoesNotWaitForIt) {
  NETLAB_REQUIRE_LAB();
  const double alone = localhostLookupSeconds(lookups);
  const std::string silent = netlab::env("NETLAB_NAME_SILENT");
  const platform::HANDLE stuck = lookups.WSAAsyncGetHostByName(kWindow, msgNumber, silent.c_str(),
                                                               silentAreas[0].bytes, kArea);
  ASSERT_NE(stuck, 0u);
  const double together = localhostLookupSeconds(lookups);
  std::printf("localhost alone %.3f s, asked with a silent lookup %.3f s\n", alone, together);
  EXPECT_LT(together, alone + 0.5);
  EXPECT_EQ(lookups.WSACancelAsyncRequest(stuck), 0);
}

TEST_F(CancelledLookups, AFloodOfCancelsStopsAtABoundedNumberOfThreads) {
  NETLAB_REQUIRE_LAB();
  const size_t before = threadsOfThisProcess();
  for (int round = 0; round < 8; ++round) startAndCancelSilentLookups(8);
  const size_t grown = threadsOfThisProcess() - before;
  std::printf("64 cancelled lookups left %zu threads\n", grown);
  EXPECT_LE(grown, kMostThreads);
  EXPECT_GE(grown, kMostThreads) << "each cancel on a stuck worker lets a new one start";
}

}  // namespace

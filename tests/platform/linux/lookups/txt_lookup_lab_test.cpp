// TXT records from the lab's own DNS server through the lookup workers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/lookups/lookups.h"
#include "tests/netlab/lab.h"

namespace {

using namespace std::chrono_literals;

constexpr platform::HWND kWindow = 0x77;

// The initial -1 marks a lookup whose message never came; it cannot be confused with an error from
// the message, which is masked to 0 through 65535.
struct Answer {
  int error = -1;
  std::vector<std::string> records;
};

// One TXT lookup, waited for 15 s at most.
Answer lookUp(const char* name) {
  platform::LinuxLookups lookups;
  std::mutex mutex;
  std::condition_variable posted;
  bool done = false;
  lookups.setPostNotifier([&] {
    std::lock_guard lock(mutex);
    done = true;
    posted.notify_all();
  });
  const uint32_t msg = lookups.RegisterWindowMessageA("TXT_READY");
  alignas(8) char area[2048] = {};
  EXPECT_NE(lookups.WSAAsyncGetTxt(kWindow, msg, name, area, sizeof area), 0u);
  {
    std::unique_lock lock(mutex);
    // The result of the wait is not checked here: after a timeout PeekMessageA finds no message
    // and the answer goes back with error -1.
    posted.wait_for(lock, 15s, [&] { return done; });
  }
  platform::MSG m{};
  Answer answer;
  if (lookups.PeekMessageA(&m, kWindow, msg, msg, 1) == 0) return answer;
  // The error sits in the upper half of the low 32 bits of lParam: 11001 is 0x2AF9, so 0x2AF90000
  // gives 11001.
  answer.error = static_cast<int>((m.lParam >> 16) & 0xFFFF);
  // Records lie back to back, each ended by a zero byte, and an empty string ends the list:
  // "a\0bc\0\0" gives "a" and "bc". An untouched, zeroed area gives none.
  for (const char* at = area; *at != '\0'; at += std::char_traits<char>::length(at) + 1)
    answer.records.emplace_back(at);
  return answer;
}

TEST(TxtLookups, ServedRecordsComeAsTheyAre) {
  NETLAB_REQUIRE_LAB();
  const Answer origin = lookUp("2.1.213.10.origin.asn.cymru.com");
  EXPECT_EQ(origin.error, 0);
  EXPECT_EQ(origin.records,
            std::vector<std::string>{"64501 | 10.213.1.0/24 | ZZ | lab | 2001-01-01"});
  const Answer name = lookUp("AS64501.asn.cymru.com");
  EXPECT_EQ(name.records, std::vector<std::string>{"64501 | ZZ | lab | 2001-01-01 | LAB-R1, ZZ"});
}

TEST(TxtLookups, ANameWithoutRecordsFailsWithNothingInTheArea) {
  NETLAB_REQUIRE_LAB();
  const Answer none = lookUp("9.9.9.10.origin.asn.cymru.com");
  EXPECT_EQ(none.error, 11001);
  EXPECT_TRUE(none.records.empty());
}

}  // namespace

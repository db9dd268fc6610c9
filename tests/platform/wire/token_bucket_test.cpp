#include "platform/wire/token_bucket.h"

#include <gtest/gtest.h>

#include "platform/wire/icmp_helper_protocol.h"

namespace {

using namespace platform::helper;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = TokenBucket::Clock;

TEST(RateLimit, ABurstOf30ThenAHundredASecond) {
  const auto t0 = Clock::now();
  TokenBucket bucket(kRatePerSecond, kBurst, t0);
  int granted = 0;
  for (int i = 0; i < 100; ++i) granted += bucket.take(t0);
  EXPECT_EQ(granted, 30);
  EXPECT_FALSE(bucket.take(t0 + milliseconds(5)));
  EXPECT_TRUE(bucket.take(t0 + milliseconds(11)));
  // Over the next second, asked every millisecond: the rate and no more.
  granted = 0;
  for (int ms = 12; ms < 1012; ++ms) granted += bucket.take(t0 + milliseconds(ms));
  EXPECT_GE(granted, 99);
  EXPECT_LE(granted, 101);
  // A long pause fills the bucket to its burst, not beyond.
  granted = 0;
  for (int i = 0; i < 100; ++i) granted += bucket.take(t0 + seconds(60));
  EXPECT_EQ(granted, 30);
}

TEST(RateLimit, AReserveIsKeptBack) {
  const auto t0 = Clock::now();
  TokenBucket bucket(kRatePerSecond, kBurst, t0);
  int granted = 0;
  for (int i = 0; i < 100; ++i) granted += bucket.take(t0, kBurst / 2);
  EXPECT_EQ(granted, kBurst / 2);
  EXPECT_TRUE(bucket.take(t0)) << "what was kept back is there for a take without reserve";
}

}  // namespace

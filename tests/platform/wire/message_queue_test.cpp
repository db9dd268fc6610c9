#include "platform/wire/message_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using platform::MessageQueue;
using platform::MSG;

TEST(MessageQueue, RegisteredNamesKeepTheirNumber) {
  MessageQueue q;
  const auto a = q.registerName("SP_READY");
  const auto b = q.registerName("SS_READY");
  EXPECT_NE(a, b);
  EXPECT_EQ(q.registerName("SP_READY"), a);
  EXPECT_GE(a, 0xC000u);
}

TEST(MessageQueue, PeekFiltersByWindowAndNumberAndFillsOnRemove) {
  MessageQueue q;
  int filled = 0;
  q.post(1, 0xC000, 7, 0, [&] { ++filled; });
  MSG m{};
  EXPECT_FALSE(q.peek(&m, 2, 0xC000, 0xC000, true));
  EXPECT_FALSE(q.peek(&m, 1, 0xC001, 0xC001, true));
  EXPECT_TRUE(q.peek(&m, 1, 0xC000, 0xC000, false));
  EXPECT_EQ(filled, 0);
  EXPECT_TRUE(q.peek(&m, 1, 0xC000, 0xC000, true));
  EXPECT_EQ(filled, 1);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(q.peek(&m, 1, 0xC000, 0xC000, true));
}

TEST(MessageQueue, DroppedTaskNeverFills) {
  MessageQueue q;
  bool filled = false;
  q.post(1, 0xC000, 3, 0, [&] { filled = true; });
  EXPECT_TRUE(q.dropTask(3));
  MSG m{};
  EXPECT_FALSE(q.peek(&m, 1, 0xC000, 0xC000, true));
  EXPECT_FALSE(filled);
}

TEST(MessageQueue, PostFromAnotherThreadNotifies) {
  MessageQueue q;
  std::atomic<int> notified{0};
  q.setNotifier([&] { ++notified; });
  std::thread t([&] { q.post(1, 0xC000, 1, 0); });
  t.join();
  EXPECT_EQ(notified.load(), 1);
  EXPECT_EQ(q.size(), 1u);
}

}  // namespace

#include "platform/wire/lookup_reply.h"

#include <gtest/gtest.h>

#include "tests/support/guarded_area.h"

namespace {

using platform::HostData;
using platform::HostEnt;
using platform::LookupReply;

using test_support::GuardedArea;

HostData manyAliases(int count) {
  HostData h{"host.example.test", {}, {{192, 0, 2, 7}}};
  for (int i = 0; i < count; ++i)
    h.aliases.push_back("alias-number-" + std::to_string(i) + ".example.test");
  return h;
}

struct FitCase {
  int slack;  // area length minus what the record needs
  bool fits;
};

class ReplyFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(ReplyFit, WritesOnlyWhatFitsAndOnlyInside) {
  const HostData host = manyAliases(3);
  const int32_t need = static_cast<int32_t>(platform::packedSize(host));
  const int32_t buflen = need + GetParam().slack;
  const LookupReply reply = LookupReply::forHost(host, buflen);
  GuardedArea area;
  reply.writeInto(area.bytes, buflen);

  EXPECT_TRUE(area.untouchedFrom(static_cast<size_t>(buflen)));
  const uint32_t lParam = reply.lParam(buflen);
  EXPECT_EQ(lParam & 0xFFFF, static_cast<uint32_t>(buflen));
  if (!GetParam().fits) {
    EXPECT_EQ(lParam >> 16, 10055u);
    EXPECT_TRUE(area.untouchedFrom(0));
    return;
  }
  EXPECT_EQ(lParam >> 16, 0u);
  const auto* ent = reinterpret_cast<const HostEnt*>(area.bytes);
  const char* lo = area.bytes;
  const char* hi = area.bytes + buflen;
  auto inside = [&](const void* p) {
    return static_cast<const char*>(p) >= lo && static_cast<const char*>(p) < hi;
  };
  ASSERT_TRUE(inside(ent->h_name));
  EXPECT_STREQ(ent->h_name, "host.example.test");
  ASSERT_TRUE(inside(ent->h_aliases));
  ASSERT_TRUE(inside(ent->h_aliases[2]));
  EXPECT_STREQ(ent->h_aliases[2], "alias-number-2.example.test");
  EXPECT_EQ(ent->h_aliases[3], nullptr);
  ASSERT_TRUE(inside(ent->h_addr_list[0]));
  EXPECT_EQ(static_cast<uint8_t>(ent->h_addr_list[0][3]), 7);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplyFit,
                         ::testing::Values(FitCase{-1, false}, FitCase{0, true}, FitCase{1, true}));

TEST(ReplyFit, ARecordBeyondTheLookupAreaFails) {
  const HostData host = manyAliases(40);
  ASSERT_GT(platform::packedSize(host), 1024u);
  GuardedArea area;
  const LookupReply reply = LookupReply::forHost(host, 1024);
  reply.writeInto(area.bytes, 1024);
  EXPECT_EQ(reply.error(), 10055);
  EXPECT_TRUE(area.untouchedFrom(0));
}

TEST(ReplyFit, AFailureWritesNothing) {
  GuardedArea area;
  const LookupReply reply = LookupReply::failed(11001);
  reply.writeInto(area.bytes, 1024);
  EXPECT_EQ(reply.lParam(1024), (11001u << 16) | 1024u);
  EXPECT_TRUE(area.untouchedFrom(0));
}

}  // namespace

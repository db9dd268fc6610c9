/*
 * Packs host and service records into a caller's buffer and reads them back through the struct at
 * its start, which is why the buffers are aligned to 8. Strings, lists and addresses must lie in
 * that same buffer. A record that does not fit is refused before any byte is written, and
 * packedSize gives the smallest size accepted.
 */
#include "platform/wire/host_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using platform::HostData;
using platform::HostEnt;

bool inside(const void* p, const char* buf, size_t n) {
  const auto* c = static_cast<const char*>(p);
  return c >= buf && c < buf + n;
}

TEST(HostRecord, PointersStayInsideTheArea) {
  alignas(8) char buf[1024];
  // A nonzero fill, so a terminator or null entry that was not written shows up.
  std::memset(buf, 0x5A, sizeof buf);
  HostData h{"dest.lab", {"www.lab", "ftp"}, {{10, 0, 0, 1}, {10, 0, 0, 2}}};
  ASSERT_TRUE(platform::packHostEnt(h, buf, sizeof buf));
  const auto* e = reinterpret_cast<const HostEnt*>(buf);
  EXPECT_STREQ(e->h_name, "dest.lab");
  EXPECT_TRUE(inside(e->h_name, buf, sizeof buf));
  EXPECT_STREQ(e->h_aliases[0], "www.lab");
  EXPECT_STREQ(e->h_aliases[1], "ftp");
  EXPECT_EQ(e->h_aliases[2], nullptr);
  EXPECT_EQ(e->h_length, 4);
  EXPECT_EQ(e->h_addrtype, 2);
  EXPECT_EQ(static_cast<uint8_t>(e->h_addr_list[1][3]), 2);
  EXPECT_EQ(e->h_addr_list[2], nullptr);
  EXPECT_TRUE(inside(e->h_addr_list[0], buf, sizeof buf));
}

TEST(HostRecord, TooLargeWritesNothing) {
  alignas(8) char buf[1024 + 64];
  std::memset(buf, 0x5A, sizeof buf);
  HostData h{"dest", {}, {{10, 0, 0, 1}}};
  // The aliases alone need 10 * 15 + 90 * 16 = 1590 bytes with their terminators, more than the
  // 1024 offered. The 64 bytes beyond would reveal an overrun.
  for (int i = 0; i < 100; ++i) h.aliases.push_back("alias-number-" + std::to_string(i));
  EXPECT_FALSE(platform::packHostEnt(h, buf, 1024));
  for (char c : buf) ASSERT_EQ(c, 0x5A);
}

TEST(HostRecord, ExactFitIsAccepted) {
  HostData h{"dest", {"a1"}, {{1, 2, 3, 4}}};
  const size_t need = platform::packedSize(h);
  alignas(8) char buf[256];
  EXPECT_FALSE(platform::packHostEnt(h, buf, static_cast<int32_t>(need - 1)));
  EXPECT_TRUE(platform::packHostEnt(h, buf, static_cast<int32_t>(need)));
}

TEST(ServRecord, PacksNameAliasesPortAndProto) {
  alignas(8) char buf[1024];
  platform::ServData s{"ssh", {}, 0x1600, "tcp"};
  ASSERT_TRUE(platform::packServEnt(s, buf, sizeof buf));
  const auto* e = reinterpret_cast<const platform::ServEnt*>(buf);
  EXPECT_STREQ(e->s_name, "ssh");
  EXPECT_EQ(e->s_aliases[0], nullptr);
  EXPECT_STREQ(e->s_proto, "tcp");
  EXPECT_EQ(static_cast<uint16_t>(e->s_port), 0x1600);
}

}  // namespace

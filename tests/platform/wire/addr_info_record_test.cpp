// The address lookup's record and a reverse record of an IPv6 address, as
// they are packed into a caller's area.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/wire/lookup_reply.h"
#include "tests/support/guarded_area.h"

namespace {

using platform::AddrInfoData;
using platform::AddrInfoRecord;
using platform::LookupReply;
using platform::SockAddrInet;

using test_support::GuardedArea;

SockAddrInet v4(uint8_t last) {
  SockAddrInet a{};
  a.Ipv4.sin_family = platform::AF_INET_;
  const uint8_t bytes[4] = {10, 88, 1, last};
  std::memcpy(a.Ipv4.sin_addr, bytes, 4);
  return a;
}

SockAddrInet v6(uint8_t last, uint32_t scope = 0) {
  SockAddrInet a{};
  a.Ipv6.sin6_family = platform::AF_INET6_;
  a.Ipv6.sin6_addr[0] = 0xfd;
  a.Ipv6.sin6_addr[15] = last;
  a.Ipv6.sin6_scope_id = scope;
  return a;
}

AddrInfoData many(size_t count) {
  AddrInfoData info{"canonical.example.test", {}};
  for (size_t i = 0; i < count; ++i)
    info.addresses.push_back(i % 2 ? v4(static_cast<uint8_t>(i)) : v6(static_cast<uint8_t>(i), 3));
  return info;
}

TEST(AddrInfoRecord, KeepsEveryAddressInOrderInsideTheArea) {
  const AddrInfoData info = many(5);
  GuardedArea area;
  const int32_t buflen = static_cast<int32_t>(platform::packedSize(info));
  ASSERT_TRUE(platform::packAddrInfo(info, area.bytes, buflen));
  EXPECT_TRUE(area.untouchedFrom(static_cast<size_t>(buflen)));
  const auto* record = reinterpret_cast<const AddrInfoRecord*>(area.bytes);
  EXPECT_STREQ(record->canonName, "canonical.example.test");
  ASSERT_EQ(record->count, 5);
  const char* lo = area.bytes;
  const char* hi = area.bytes + buflen;
  EXPECT_GE(reinterpret_cast<const char*>(record->addresses), lo);
  EXPECT_LE(reinterpret_cast<const char*>(record->addresses + 5), hi);
  EXPECT_GE(record->canonName, lo);
  EXPECT_LT(record->canonName + std::strlen(record->canonName), hi);
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(std::memcmp(&record->addresses[i], &info.addresses[i], sizeof(SockAddrInet)), 0) << i;
}

// What does not fit: the leading addresses that do, or, when not even the
// name does, a failure that writes nothing.
TEST(AddrInfoRecord, ALongListIsCutToTheArea) {
  const AddrInfoData info = many(60);  // 60 addresses of 28 bytes: more than 1024
  const LookupReply reply = LookupReply::forAddrInfo(info, 1024);
  EXPECT_EQ(reply.lParam(1024) >> 16, 0u);
  GuardedArea area;
  reply.writeInto(area.bytes, 1024);
  EXPECT_TRUE(area.untouchedFrom(1024));
  const auto* record = reinterpret_cast<const AddrInfoRecord*>(area.bytes);
  const size_t fit = (1024 - 24 - info.canonName.size() - 1) / sizeof(SockAddrInet);
  ASSERT_EQ(record->count, static_cast<int32_t>(fit));
  EXPECT_EQ(
      std::memcmp(&record->addresses[fit - 1], &info.addresses[fit - 1], sizeof(SockAddrInet)), 0);
  EXPECT_STREQ(record->canonName, "canonical.example.test");

  const AddrInfoData longName{std::string(300, 'n'), {v4(1)}};
  const LookupReply refused = LookupReply::forAddrInfo(longName, 200);
  EXPECT_EQ(refused.lParam(200) >> 16, 10055u);
  GuardedArea untouched;
  refused.writeInto(untouched.bytes, 200);
  EXPECT_TRUE(untouched.untouchedFrom(0));
}

TEST(HostRecord, AReverseRecordOfAnIpv6AddressHoldsItsSixteenBytes) {
  platform::HostData host{"dest6.example.test", {"alias6"}, {{10, 0, 0, 1}}, {}};
  host.addresses6.push_back({0xfd, 0x13, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
  GuardedArea area;
  const int32_t buflen = static_cast<int32_t>(platform::packedSize(host));
  ASSERT_TRUE(platform::packHostEnt(host, area.bytes, buflen));
  EXPECT_TRUE(area.untouchedFrom(static_cast<size_t>(buflen)));
  const auto* ent = reinterpret_cast<const platform::HostEnt*>(area.bytes);
  EXPECT_EQ(ent->h_addrtype, platform::AF_INET6_);
  EXPECT_EQ(ent->h_length, 16);
  ASSERT_NE(ent->h_addr_list[0], nullptr);
  EXPECT_EQ(std::memcmp(ent->h_addr_list[0], host.addresses6[0].data(), 16), 0);
  EXPECT_EQ(ent->h_addr_list[1], nullptr);
  EXPECT_STREQ(ent->h_aliases[0], "alias6");
}

}  // namespace

// The IPv6 echo service in a private network namespace: loopback answers,
// an address that refuses echoes with an ICMPv6 report, and another
// program's echoes beside ours.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/icmp/icmp_service.h"
#include "platform/linux/wsa_error.h"
#include "tests/platform/linux/layer_fixture.h"
#include "tests/platform/linux/private_net.h"
#include "tests/support/privilege.h"

namespace {

using namespace platform_test;
using platform::Icmpv6EchoReply;
using platform::IpOptionInformation;
using platform::SockAddrIn6;

// Room for the record and 64 bytes behind it: the 20 bytes of kData that an answer brings back fit
// there with 44 to spare.
constexpr uint32_t kAreaSize = sizeof(Icmpv6EchoReply) + 64;
const uint8_t kData[20] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
                           'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't'};

// Takes a numeric address only, since inet_pton resolves no names. Port, flow label and scope stay
// zero from the initialiser.
SockAddrIn6 v6(const char* text) {
  SockAddrIn6 a{};
  a.sin6_family = platform::AF_INET6_;
  ::inet_pton(AF_INET6, text, a.sin6_addr);
  return a;
}

// fd99::4 on loopback answers every echo request with "address
// unreachable", as a router would for a host that is not there.
bool addRefusingAddress(std::string* why) {
  // Each step builds on the ones before it: the rule needs the chain, the chain its table. `nodad`
  // skips duplicate address detection, so the address can be used at once. As fd99::4 belongs to
  // lo, requests to it pass the input hook, and the reject is sent from that same address.
  const char* steps[] = {
      "ip -6 addr add fd99::4/128 dev lo nodad",
      "nft add table ip6 refuse6",
      "nft add chain ip6 refuse6 local '{ type filter hook input priority 0; }'",
      ("nft add rule ip6 refuse6 local ip6 daddr fd99::4 icmpv6 type echo-request reject with "
       "icmpv6 type addr-unreachable"),
  };
  for (const char* step : steps)
    if (std::system((std::string(step) + " >/dev/null 2>&1").c_str()) != 0) {
      *why = std::string("lab step failed: ") + step;
      return false;
    }
  return true;
}

class EchoService6 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // The `&&` matters: the address and the nft rule are added only once the process is in its
    // private network, so a failed entry leaves the host's own network unchanged.
    ready = enterPrivateNetwork(&why) && addRefusingAddress(&why);
    reason = why;
  }
  void TearDown() override {
    // Zero means that open() never ran, the invalid value that it failed; in both cases there is
    // nothing to close.
    if (handle != 0 && handle != platform::kInvalidIcmpHandle) icmp.IcmpCloseHandle(handle);
  }
  void open() {
    handle = icmp.Icmp6CreateFile();
    ASSERT_NE(handle, platform::kInvalidIcmpHandle) << platform::lastWsaError();
  }
  // The answer lands in `area`, which first() and lastAddressByte() read, so check one echo before
  // sending the next.
  uint32_t echo(const char* to, uint8_t hops, uint32_t timeoutMs, uint32_t size = kAreaSize) {
    const IpOptionInformation options{hops, 0, 0, 0, 0};
    const SockAddrIn6 destination = v6(to);
    return icmp.Icmp6SendEcho2(handle, nullptr, &destination, kData, sizeof kData, &options, area,
                               size, timeoutMs);
  }
  const Icmpv6EchoReply& first() const { return *reinterpret_cast<const Icmpv6EchoReply*>(area); }
  // The last byte is enough to tell the addresses of these tests apart: 1 for ::1, 4 for fd99::4,
  // 0 for the empty address.
  uint8_t lastAddressByte() const {
    uint8_t bytes[16];
    std::memcpy(bytes, first().Address.sin6_addr, 16);
    return bytes[15];
  }

  bool ready = false;
  std::string reason;
  platform::LinuxIcmp icmp;
  platform::HANDLE handle = 0;
  // Aligned for the record, because first() reads the bytes through a cast pointer.
  alignas(Icmpv6EchoReply) uint8_t area[kAreaSize] = {};
};

// Has to open each test: SetUp only notes whether the lab stands, and the echoes rely on it.
#define REQUIRE_NAMESPACE() REQUIRE_LAB(ready, reason)

TEST_F(EchoService6, LoopbackAnswersWithTheDataAfterTheRecord) {
  REQUIRE_NAMESPACE();
  ASSERT_NO_FATAL_FAILURE(open());
  // Another program's echoes to the same address go on beside ours.
  const int other = ::socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6);
  ASSERT_GE(other, 0);
  for (int call = 0; call < 3; ++call) {
    // An echo request (type 128) with identifier 0x1234, the call as sequence number and four
    // bytes of data. Its checksum stays zero because the kernel fills it in on a raw ICMPv6
    // socket.
    const uint8_t foreign[12] = {128, 0, 0, 0, 0x12, 0x34, 0, static_cast<uint8_t>(call), 'x'};
    const sockaddr_in6 loop{AF_INET6, 0, 0, in6addr_loopback, 0};
    ::sendto(other, foreign, sizeof foreign, 0, reinterpret_cast<const sockaddr*>(&loop),
             sizeof loop);
    // Overwrites the answer of the previous round, which would otherwise satisfy the same checks.
    std::memset(area, 0xCC, sizeof area);
    EXPECT_EQ(echo("::1", 64, 5000), 1u);
    EXPECT_EQ(first().Status, 0u);
    EXPECT_EQ(lastAddressByte(), 1);
    EXPECT_LT(first().RoundTripTime, 1000u);
    EXPECT_EQ(std::memcmp(area + sizeof(Icmpv6EchoReply), kData, sizeof kData), 0)
        << "our data, not the other program's";
  }
  ::close(other);
}

TEST_F(EchoService6, AReportGivesItsStatusAndTheReportingAddress) {
  REQUIRE_NAMESPACE();
  ASSERT_NO_FATAL_FAILURE(open());
  // A report counts as an answer: the call returns 1, and the failure shows in the record's status
  // and in the last error.
  EXPECT_EQ(echo("fd99::4", 64, 5000), 1u);
  EXPECT_EQ(first().Status, platform::IP_DEST_HOST_UNREACHABLE_);
  EXPECT_EQ(platform::lastWsaError(), static_cast<int32_t>(platform::IP_DEST_HOST_UNREACHABLE_));
  EXPECT_EQ(lastAddressByte(), 4);
}

TEST_F(EchoService6, AHopLimitOfZeroSendsNothingAndTimesOut) {
  REQUIRE_NAMESPACE();
  ASSERT_NO_FATAL_FAILURE(open());
  // With the area filled, the zero address checked below must have been written by this call.
  std::memset(area, 0xCC, sizeof area);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(echo("::1", 0, 400), 0u);
  EXPECT_GE(secondsSince(start), 0.39);
  EXPECT_EQ(first().Status, platform::IP_REQ_TIMED_OUT_);
  EXPECT_EQ(lastAddressByte(), 0) << "no address of an earlier answer";
  EXPECT_EQ(echo("::1", 1, 5000), 1u) << "the next hop limit sends again";
}

TEST_F(EchoService6, CallsThatCannotBeServedFailWithoutSending) {
  REQUIRE_NAMESPACE();
  ASSERT_NO_FATAL_FAILURE(open());
  const platform::HANDLE v4 = icmp.IcmpCreateFile();
  ASSERT_NE(v4, platform::kInvalidIcmpHandle);
  // The address bytes remain those of ::1, so the family alone is wrong.
  SockAddrIn6 wrongFamily = v6("::1");
  wrongFamily.sin6_family = 2;
  const SockAddrIn6 loop = v6("::1");
  const IpOptionInformation options{64, 0, 0, 0, 0};
  struct Case {
    const char* what;
    platform::HANDLE h;
    const SockAddrIn6* destination;
    uint32_t size;
    uint32_t error;
  };
  // Each row spoils one argument and keeps the rest usable, so the expected error can be put down
  // to that argument.
  const Case cases[] = {
      {"an IPv4 handle", v4, &loop, kAreaSize, 87},
      {"an unknown handle", 4242, &loop, kAreaSize, 87},
      {"no destination", handle, nullptr, kAreaSize, 87},
      {"an IPv4 destination", handle, &wrongFamily, kAreaSize, 87},
      {"a reply area without room for the record", handle, &loop, 20, 122},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(icmp.Icmp6SendEcho2(c.h, nullptr, c.destination, kData, sizeof kData, &options, area,
                                  c.size, 1000),
              0u)
        << c.what;
    EXPECT_EQ(platform::lastWsaError(), static_cast<int32_t>(c.error)) << c.what;
  }
  uint8_t v4Area[140];
  EXPECT_EQ(icmp.IcmpSendEcho(handle, 0x0100007F, kData, sizeof kData, &options, v4Area,
                              sizeof v4Area, 1000),
            0u)
      << "an IPv6 handle serves no IPv4 echo";
  icmp.IcmpCloseHandle(v4);
}

}  // namespace

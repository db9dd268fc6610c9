// The echo service: loopback answers, and a silent host in a private
// network namespace for what an unanswered echo leaves behind.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/linux/icmp/icmp_service.h"
#include "platform/linux/wsa_error.h"
#include "tests/platform/linux/layer_fixture.h"
#include "tests/platform/linux/private_net.h"
#include "tests/support/privilege.h"

namespace {

using namespace platform_test;
using platform::IcmpEchoReply;
using platform::IpOptionInformation;

constexpr uint32_t kReplySize = 140;
const uint8_t kData[20] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
                           'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't'};

class EchoService : public ::testing::Test {
 protected:
  void TearDown() override {
    if (handle != 0 && handle != platform::kInvalidIcmpHandle) icmp.IcmpCloseHandle(handle);
  }
  void open() {
    handle = icmp.IcmpCreateFile();
    ASSERT_NE(handle, platform::kInvalidIcmpHandle) << platform::lastWsaError();
  }
  uint32_t echo(const char* dotted, uint8_t ttl, uint32_t timeoutMs) {
    const IpOptionInformation options{ttl, 0, 0, 0, 0};
    return icmp.IcmpSendEcho(handle, ::inet_addr(dotted), kData, sizeof kData, &options, area,
                             kReplySize, timeoutMs);
  }
  const IcmpEchoReply& first() const { return *reinterpret_cast<const IcmpEchoReply*>(area); }
  std::string address() const {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", first().Address[0], first().Address[1],
                  first().Address[2], first().Address[3]);
    return text;
  }

  platform::LinuxIcmp icmp;
  platform::HANDLE handle = 0;
  alignas(IcmpEchoReply) uint8_t area[kReplySize] = {};
};

TEST_F(EchoService, LoopbackAnswersWithItsTtl) {
  REQUIRE_ROOT();
  ASSERT_NO_FATAL_FAILURE(open());
  for (int call = 0; call < 2; ++call) {  // each call its own sequence number
    std::memset(area, 0xCC, sizeof area);
    EXPECT_EQ(echo("127.0.0.1", 255, 5000), 1u);
    EXPECT_EQ(first().Status, 0u);
    EXPECT_EQ(address(), "127.0.0.1");
    EXPECT_EQ(first().Options.Ttl, 64);
    EXPECT_LT(first().RoundTripTime, 1000u);
    ASSERT_EQ(first().DataSize, sizeof kData);
    EXPECT_EQ(std::memcmp(area + first().Data, kData, sizeof kData), 0);
  }
}

TEST_F(EchoService, TwoHandlesDoNotTakeEachOthersReplies) {
  REQUIRE_ROOT();
  ASSERT_NO_FATAL_FAILURE(open());
  platform::LinuxIcmp other;
  const auto otherHandle = other.IcmpCreateFile();
  ASSERT_NE(otherHandle, platform::kInvalidIcmpHandle);
  alignas(IcmpEchoReply) uint8_t otherArea[kReplySize] = {};
  const IpOptionInformation options{255, 0, 0, 0, 0};
  EXPECT_EQ(other.IcmpSendEcho(otherHandle, ::inet_addr("127.0.0.1"), kData, sizeof kData, &options,
                               otherArea, kReplySize, 5000),
            1u);
  EXPECT_EQ(echo("127.0.0.1", 255, 5000), 1u);
  EXPECT_EQ(first().Status, 0u);
  other.IcmpCloseHandle(otherHandle);
}

TEST_F(EchoService, TtlZeroLeavesNothingAndTimesOut) {
  REQUIRE_ROOT();
  ASSERT_NO_FATAL_FAILURE(open());
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(echo("127.0.0.1", 0, 500), 0u);
  EXPECT_GE(secondsSince(t0), 0.45);
  EXPECT_EQ(first().Status, 11010u);
  EXPECT_EQ(platform::lastWsaError(), 11010);
}

TEST_F(EchoService, ATimeOutResetsTheEarlierAnswer) {
  std::string why;
  REQUIRE_LAB(enterPrivateNetwork(&why), why);
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_EQ(echo("127.0.0.1", 255, 5000), 1u);
  ASSERT_EQ(first().Options.Ttl, 64);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(echo(kSilentHost, 255, 1000), 0u);
  const double waited = secondsSince(t0);
  EXPECT_GE(waited, 0.95);
  EXPECT_LT(waited, 5.0);
  EXPECT_EQ(first().Status, 11010u);
  EXPECT_EQ(address(), "0.0.0.0");
  EXPECT_EQ(first().RoundTripTime, 0u);
  EXPECT_EQ(first().Options.Ttl, 0);
  EXPECT_EQ(first().DataSize, 0);
}

// An unreachable error that quotes our request ends the wait at once, from
// the address that sent it, with no time to live.
TEST_F(EchoService, UnreachableErrorsGiveTheirStatus) {
  std::string why;
  REQUIRE_LAB(enterPrivateNetwork(&why), why);
  ASSERT_NO_FATAL_FAILURE(open());
  for (const auto& host : kRejectingHosts) {
    std::memset(area, 0xCC, sizeof area);
    EXPECT_EQ(echo(host.address, 255, 5000), 1u) << host.address;
    EXPECT_EQ(first().Status, host.status) << host.nftType;
    EXPECT_EQ(address(), host.address);
    EXPECT_EQ(first().Options.Ttl, 0);
    EXPECT_LT(first().RoundTripTime, 1000u);
  }
}

// An echo this host refuses to send is no answer: it fails at once, and the
// error tells why in the sockets numbering, apart from the statuses of
// echoes that went out.
TEST_F(EchoService, ASendThisHostRefusesFailsWithTheSocketsError) {
  std::string why;
  REQUIRE_LAB(enterPrivateNetwork(&why), why);
  ASSERT_NO_FATAL_FAILURE(open());
  const auto t0 = std::chrono::steady_clock::now();
  // A broadcast, without the broadcast option.
  EXPECT_EQ(echo("127.255.255.255", 255, 5000), 0u);
  EXPECT_LT(secondsSince(t0), 1.0);
  EXPECT_EQ(platform::lastWsaError(), 10013);
  EXPECT_NE(first().Status, 0u);
  EXPECT_EQ(address(), "0.0.0.0");
}

TEST_F(EchoService, BadCallsFailWithoutReadingOrWritingAmiss) {
  REQUIRE_ROOT();
  ASSERT_NO_FATAL_FAILURE(open());
  // A reply area too small for one record is refused untouched.
  uint8_t small[20];
  std::memset(small, 0xCC, sizeof small);
  const IpOptionInformation options{255, 0, 0, 0, 0};
  EXPECT_EQ(icmp.IcmpSendEcho(handle, ::inet_addr("127.0.0.1"), kData, sizeof kData, &options,
                              small, sizeof small, 1000),
            0u);
  EXPECT_EQ(small[0], 0xCC);
  // An unknown handle leaves a failure record, never an old answer.
  ASSERT_EQ(echo("127.0.0.1", 255, 5000), 1u);
  EXPECT_EQ(icmp.IcmpSendEcho(handle + 1000, ::inet_addr("127.0.0.1"), kData, sizeof kData,
                              &options, area, kReplySize, 1000),
            0u);
  EXPECT_NE(first().Status, 0u);
  EXPECT_EQ(first().Options.Ttl, 0);
  EXPECT_EQ(icmp.IcmpCloseHandle(handle + 1000), 0);
}

}  // namespace

// Where the window's own raw and unprivileged ICMP endpoints refuse to send,
// by the interfaces of a network namespace of the test's own: the same
// refusal, EACCES, as the kernel's of a broadcast address.
#include "platform/linux/icmp/refused_destination.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/icmp/icmp_dgram_endpoint.h"
#include "platform/linux/icmp/raw_icmp_endpoint.h"
#include "platform/wire/icmp_parse.h"
#include "tests/support/privilege.h"

namespace {

using namespace platform;

bool inOwnNetwork(std::string* why) {
  if (geteuid() != 0) {
    *why = "needs root to make a network namespace";
    return false;
  }
  if (unshare(CLONE_NEWNET) != 0) {
    *why = "unshare failed";
    return false;
  }
  for (const char* step : {"ip link set lo up", "ip addr add 10.98.0.1/24 dev lo",
                           "ip -6 addr add fd98::1/64 dev lo nodad",
                           "echo '0 2147483647' > /proc/sys/net/ipv4/ping_group_range"}) {
    if (std::system((std::string("(") + step + ") >/dev/null 2>&1").c_str()) != 0) {
      *why = std::string("set-up step failed: ") + step;
      return false;
    }
  }
  return true;
}

IpAddress address(const char* text, uint32_t zone = 0) {
  in6_addr six{};
  if (inet_pton(AF_INET6, text, &six) == 1) return IpAddress::ipv6(six.s6_addr, zone);
  return IpAddress(inet_addr(text));
}

class RefusedDestination : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    const bool ok = inOwnNetwork(&why);
    REQUIRE_LAB(ok, why);
  }
};

TEST_F(RefusedDestination, NoSingleHostIsADestination) {
  struct Case {
    const char* address;
    uint32_t zone;
    bool refused;
  };
  const Case cases[] = {
      {"10.98.0.0", 0, true},             // the subnet's network address
      {"10.98.0.255", 0, true},           // its broadcast address
      {"10.98.0.7", 0, false},            // a host in it
      {"224.0.0.1", 0, true},             // multicast
      {"fe80::1", 0, true},               // link-local without its interface
      {"fe80::1", 1, false},              // ... and with it (lo)
      {"fd98::", 0, true},                // the subnet-router anycast address
      {"fd98::7", 0, false},              // a host of the subnet
      {"2002:a62::", 0, true},            // 6to4 of 10.98.0.0
      {"2002:a62:7::", 0, false},         // 6to4 of 10.98.0.7
      {"64:ff9b::10.98.0.255", 0, true},  // NAT64 of the broadcast address
      {"64:ff9b::10.98.0.7", 0, false},   // NAT64 of a host
  };
  for (const Case& c : cases)
    EXPECT_EQ(isRefusedDestination(address(c.address, c.zone)), c.refused)
        << c.address << "%" << c.zone;
}

// The interface list is kept a while; an address added since must still be
// refused, within a bounded time.
TEST_F(RefusedDestination, ANewSubnetsBroadcastIsRefusedSoonAfter) {
  const IpAddress broadcast = address("10.97.0.255");
  ASSERT_FALSE(isRefusedDestination(broadcast));
  ASSERT_EQ(std::system("ip addr add 10.97.0.1/24 dev lo >/dev/null 2>&1"), 0);
  bool refused = false;
  for (int i = 0; i < 30 && !refused; ++i) {
    refused = isRefusedDestination(broadcast);
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(refused) << "still sent to after 3 s";
}

// The page's own request, 22 bytes as every page sends.
std::vector<uint8_t> request(bool ipv6) {
  std::vector<uint8_t> m(22, 0);
  m[0] = ipv6 ? 128 : icmp::kEchoRequest;
  if (!ipv6) icmp::storeBe16(m.data() + 2, icmp::internetChecksum(m.data(), m.size()));
  return m;
}

TEST_F(RefusedDestination, BothKindsRefuseToSendOrConnectThere) {
  for (const int family : {AF_INET, AF_INET6}) {
    const bool ipv6 = family == AF_INET6;
    int err = 0;
    std::vector<std::unique_ptr<IcmpEndpoint>> endpoints;
    endpoints.push_back(RawIcmpEndpoint::open(&err, family));
    endpoints.push_back(IcmpDgramEndpoint::open(&err, family));
    const IpAddress refused = address(ipv6 ? "fd98::" : "10.98.0.0");
    const IpAddress host = address(ipv6 ? "fd98::1" : "10.98.0.1");
    const std::vector<uint8_t> m = request(ipv6);
    for (const auto& e : endpoints) {
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->sendTo(m.data(), m.size(), refused), -EACCES) << e->kind() << " " << family;
      EXPECT_EQ(e->connect(refused), EACCES) << e->kind() << " " << family;
      EXPECT_EQ(e->sendTo(m.data(), m.size(), host), static_cast<ssize_t>(m.size()))
          << e->kind() << " " << family << ": its own bytes, not the nonce's";
    }
  }
}

}  // namespace

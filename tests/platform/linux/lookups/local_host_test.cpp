/*
 * Checks which IPv4 addresses stand for the host's own name, at two levels. The parameterized
 * cases hand made-up interface lists and a default route's interface name to orderLocalAddresses,
 * so the ordering rules are tested apart from the machine's real network. The live tests go
 * through LinuxSockets::gethostbyname instead: the name from gethostname must lead with the first
 * of localHostAddresses, while localhost must not be taken for the host's own name.
 */
#include "platform/linux/lookups/local_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "platform/linux/lookups/nss_lookup.h"
#include "platform/linux/sockets/sockets.h"

namespace {

using platform::InterfaceAddress;
using platform::Ipv4;

// Gives an interface that is up; the case with one that is down fills in InterfaceAddress itself.
InterfaceAddress up(const char* name, Ipv4 a, bool loopback = false) {
  return InterfaceAddress{name, a, true, loopback};
}

const Ipv4 kLo{127, 0, 0, 1}, kEth{192, 0, 2, 2}, kWlan{10, 0, 0, 5};

// One row of the ordering table; an empty defaultRoute stands for a host without a default route.
struct OrderCase {
  const char* what;
  std::vector<InterfaceAddress> addresses;
  std::string defaultRoute;
  std::vector<Ipv4> expected;
};

class LocalHostOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(LocalHostOrder, PrimaryNonLoopbackFirst) {
  const auto& c = GetParam();
  EXPECT_EQ(platform::orderLocalAddresses(c.addresses, c.defaultRoute), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalHostOrder,
    ::testing::Values(
        OrderCase{
            "loopback and one interface", {up("lo", kLo, true), up("eth0", kEth)}, "eth0", {kEth}},
        OrderCase{"the default route's interface leads",
                  {up("lo", kLo, true), up("wlan0", kWlan), up("eth0", kEth)},
                  "eth0",
                  {kEth, kWlan}},
        OrderCase{"no default route: interface order",
                  {up("wlan0", kWlan), up("eth0", kEth)},
                  "",
                  {kWlan, kEth}},
        OrderCase{"loopback only when there is no other", {up("lo", kLo, true)}, "", {kLo}},
        OrderCase{"an interface that is down does not count",
                  {up("lo", kLo, true), InterfaceAddress{"eth0", kEth, false, false}},
                  "eth0",
                  {kLo}},
        OrderCase{"127.0.1.1 counts as loopback",
                  {up("lo", {127, 0, 1, 1}, true), up("eth0", kEth)},
                  "eth0",
                  {kEth}},
        OrderCase{"nothing at all", {}, "", {kLo}}));

// The live system: the host's own name resolves to the interfaces' primary
// address, never to a hosts-file loopback entry such as 127.0.1.1.
TEST(LocalHostName, ResolvesToInterfaceAddresses) {
  // The length passed is one less than the buffer, so the last zero byte ends the name even if it
  // fills the rest.
  char own[256] = {};
  ASSERT_EQ(::gethostname(own, sizeof own - 1), 0);
  ASSERT_TRUE(platform::isLocalHostName(own));
  const auto expected = platform::localHostAddresses();

  platform::LinuxSockets sockets;
  platform::HostEnt* h = sockets.gethostbyname(own);
  ASSERT_NE(h, nullptr) << sockets.WSAGetLastError();
  ASSERT_NE(h->h_addr_list[0], nullptr);
  Ipv4 first{};
  std::memcpy(first.data(), h->h_addr_list[0], 4);
  EXPECT_EQ(first, expected.front());
  if (expected.front()[0] != 127) {
    EXPECT_NE(first[0], 127);
  }
}

TEST(LocalHostName, OtherNamesKeepTheirAddresses) {
  EXPECT_FALSE(platform::isLocalHostName("localhost"));
  platform::LinuxSockets sockets;
  platform::HostEnt* h = sockets.gethostbyname("localhost");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(static_cast<uint8_t>(h->h_addr_list[0][0]), 127);
  EXPECT_EQ(h->h_addrtype, 2);
  EXPECT_EQ(h->h_length, 4);
}

}  // namespace

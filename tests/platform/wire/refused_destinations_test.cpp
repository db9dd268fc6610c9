// The destinations that are no single host and the sources that are not
// this host's, by the networks of a scripted host.
#include "platform/wire/refused_destinations.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>

namespace {

using namespace platform::destinations;

std::array<uint8_t, 16> v6(const char* text) {
  std::array<uint8_t, 16> a{};
  EXPECT_EQ(inet_pton(AF_INET6, text, a.data()), 1) << text;
  return a;
}

LocalNetworks host() {
  LocalNetworks nets;
  nets.broadcasts = {inet_addr("10.1.1.255")};
  nets.networks4 = {{inet_addr("10.1.1.7"), inet_addr("255.255.255.0"), false},
                    {inet_addr("10.9.0.1"), inet_addr("255.255.255.254"), false},
                    {inet_addr("127.0.0.1"), inet_addr("255.0.0.0"), true}};
  nets.networks6 = {{v6("2001:db8:5::7"), 64, 0, false},
                    {v6("2001:db8:7::1"), 127, 0, false},
                    {v6("fe80::7"), 64, 2, false},
                    {v6("::1"), 128, 0, true}};
  return nets;
}

TEST(RefusedDestinations, TheNewlyRefusedAndWhatStaysAHost) {
  const LocalNetworks nets = host();
  const struct {
    const char* address;
    uint32_t zone;
    bool refused;
  } cases[] = {
      {"10.1.1.0", 0, true},             // our subnet's network address
      {"10.1.1.255", 0, true},           // its broadcast, as before
      {"10.1.1.9", 0, false},            // a host of it
      {"10.9.0.0", 0, false},            // a /31 has no network address
      {"fe80::1", 0, true},              // link-local without its interface
      {"fe80::1", 2, false},             // with it
      {"2001:db8:5::", 0, true},         // our subnet-router anycast address
      {"2001:db8:5::1", 0, false},       // a host of the subnet
      {"2001:db8:7::", 0, false},        // a /127 has no anycast address
      {"2002:a01:1ff::1", 0, true},      // 6to4 of 10.1.1.255
      {"2002:a01:100::1", 0, true},      // 6to4 of 10.1.1.0
      {"2002:e000:1::1", 0, true},       // 6to4 of 224.0.0.1
      {"2002:a01:109::1", 0, false},     // 6to4 of a host
      {"64:ff9b::a01:1ff", 0, true},     // NAT64 of 10.1.1.255
      {"64:ff9b::ffff:ffff", 0, true},   // NAT64 of the limited broadcast
      {"64:ff9b::c000:209", 0, false},   // NAT64 of a host
      {"64:ff9b:1::a01:1ff", 0, false},  // outside the well-known prefix
      {"ff02::1", 0, true},              // multicast, as before
      {"::ffff:10.1.1.9", 0, true},      // IPv4-mapped, as before
  };
  for (const auto& c : cases) {
    in_addr a4{};
    if (inet_pton(AF_INET, c.address, &a4) == 1)
      EXPECT_EQ(isRefused4(a4.s_addr, nets), c.refused) << c.address;
    else
      EXPECT_EQ(isRefused6(v6(c.address).data(), c.zone, nets), c.refused)
          << c.address << "%" << c.zone;
  }
}

TEST(RefusedDestinations, ASourceMustBeOneOfTheHostsAddresses) {
  const LocalNetworks nets = host();
  EXPECT_TRUE(isLocal4(inet_addr("10.1.1.7"), nets));
  EXPECT_FALSE(isLocal4(inet_addr("10.1.1.8"), nets)) << "another host of our subnet";
  EXPECT_TRUE(isLocal4(inet_addr("127.0.1.1"), nets)) << "all of loopback's network is ours";
  EXPECT_FALSE(isLocal4(inet_addr("192.0.2.1"), nets));
  EXPECT_TRUE(isLocal6(v6("2001:db8:5::7").data(), 0, nets));
  EXPECT_FALSE(isLocal6(v6("2001:db8:5::8").data(), 0, nets));
  EXPECT_TRUE(isLocal6(v6("fe80::7").data(), 2, nets));
  EXPECT_FALSE(isLocal6(v6("fe80::7").data(), 3, nets)) << "on another interface";
  EXPECT_TRUE(isLocal6(v6("::1").data(), 0, nets));
  EXPECT_FALSE(isLocal6(v6("::2").data(), 0, nets)) << "IPv6 loopback is one address";
}

}  // namespace

// ICMPv6 through the layer in the lab, on whichever kind this user gets
// (raw as root, unprivileged sockets as nobody): echoes of the destination,
// the routers' hop-limit reports three routers away, the last router's
// unreachable report, and nothing of another process's pings.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/icmp/icmp_service.h"
#include "platform/linux/sockets/sockets.h"
#include "tests/netlab/lab.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

SockAddrIn6 v6(const std::string& text) {
  SockAddrIn6 a{};
  a.sin6_family = AF_INET6_;
  ::inet_pton(AF_INET6, text.c_str(), a.sin6_addr);
  return a;
}

std::string text(const uint8_t* bytes16) {
  char out[INET6_ADDRSTRLEN];
  return ::inet_ntop(AF_INET6, bytes16, out, sizeof out) ? out : "?";
}

// What a page sends: the kernel fills the checksum in.
std::vector<uint8_t> echo(uint16_t seq) {
  return {128, 0, 0, 0, 0, 0, uint8_t(seq >> 8), uint8_t(seq), 'N', 'S', '6', 0, 1, 2};
}

struct Heard {
  int32_t length = -1;
  uint8_t message[1500] = {};
  std::string from;
};

class Icmp6Lab : public ::testing::Test {
 protected:
  void SetUp() override {
    NETLAB_REQUIRE_LAB();
    ASSERT_EQ(layer.WSAStartup(0x0101, &data), 0);
  }
  SOCKET open() {
    const SOCKET s = layer.socket(AF_INET6_, SOCK_RAW_, IPPROTO_ICMPV6_);
    EXPECT_NE(s, INVALID_SOCKET) << layer.WSAGetLastError();
    return s;
  }
  // The next message within `sec` seconds, as a trace waits for it.
  Heard next(SOCKET s, int32_t sec) {
    Heard h;
    SocketSet rd{};
    rd.handles[rd.count++] = s;
    const TimeVal limit{sec, 0};
    if (layer.select(0, &rd, nullptr, nullptr, &limit) != 1) return h;
    SockAddrInet from{};
    int32_t fromLen = sizeof from;
    h.length = layer.recvfrom(s, h.message, sizeof h.message, 0, &from, &fromLen);
    if (h.length > 0 && fromLen == 28) h.from = text(from.Ipv6.sin6_addr);
    return h;
  }
  void setHops(SOCKET s, int32_t hops) {
    ASSERT_EQ(layer.setsockopt(s, IPPROTO_IPV6_, IPV6_UNICAST_HOPS_, &hops, 4), 0)
        << layer.WSAGetLastError();
  }

  LinuxSockets layer;
  WSADATA data{};
  const std::string dest = netlab::env("NETLAB_DEST_IP6");
  const std::vector<std::string> routers = {
      netlab::env("NETLAB_R1_IP6"), netlab::env("NETLAB_R2_IP6"), netlab::env("NETLAB_R3_IP6")};
};

// As a trace runs: one socket sends with a growing hop limit, another,
// unconnected, hears the answers.
TEST_F(Icmp6Lab, EachHopAnswersInTurnThreeRoutersAway) {
  const SOCKET sender = open(), receiver = open();
  const SockAddrIn6 to = v6(dest);
  ASSERT_EQ(layer.connect6(sender, &to, sizeof to), 0) << layer.WSAGetLastError();
  for (int32_t hop = 1; hop <= 4; ++hop) {
    SCOPED_TRACE("hop " + std::to_string(hop));
    setHops(sender, hop);
    const auto request = echo(static_cast<uint16_t>(hop));
    ASSERT_EQ(layer.send(sender, request.data(), static_cast<int32_t>(request.size()), 0),
              static_cast<int32_t>(request.size()));
    const Heard h = next(receiver, 3);
    ASSERT_GT(h.length, 0) << "no answer";
    if (hop <= 3) {
      EXPECT_EQ(h.message[0], 3) << "hop limit exceeded";
      EXPECT_EQ(h.from, routers[static_cast<size_t>(hop - 1)]);
      ASSERT_GE(h.length, 8 + 40 + 8);
      EXPECT_EQ(h.message[48], 128) << "the quote is our echo request";
      EXPECT_EQ(h.message[48 + 7], hop) << "with the page's sequence number";
    } else {
      EXPECT_EQ(h.message[0], 129);
      EXPECT_EQ(h.from, dest);
      EXPECT_EQ(h.length, static_cast<int32_t>(request.size()));
      EXPECT_EQ(h.message[7], hop);
    }
  }
  layer.closesocket(sender);
  layer.closesocket(receiver);
}

TEST_F(Icmp6Lab, TheEchoServiceNamesEachHopAndTheDestination) {
  LinuxIcmp icmp;
  const HANDLE h = icmp.Icmp6CreateFile();
  ASSERT_NE(h, kInvalidIcmpHandle);
  const SockAddrIn6 to = v6(dest);
  const uint8_t payload[20] = {'n', 'e', 't', 's', 'o', 'n', 'd', 'e'};
  alignas(Icmpv6EchoReply) uint8_t area[sizeof(Icmpv6EchoReply) + 64];
  const auto& reply = *reinterpret_cast<const Icmpv6EchoReply*>(area);
  for (uint8_t hop = 1; hop <= 4; ++hop) {
    SCOPED_TRACE("hop " + std::to_string(hop));
    const IpOptionInformation options{hop, 0, 0, 0, 0};
    EXPECT_EQ(icmp.Icmp6SendEcho2(h, nullptr, &to, payload, sizeof payload, &options, area,
                                  sizeof area, 3000),
              1u);
    uint8_t from[16];
    std::memcpy(from, reply.Address.sin6_addr, 16);
    EXPECT_EQ(text(from), hop <= 3 ? routers[hop - 1u] : dest);
    EXPECT_EQ(reply.Status, hop <= 3 ? IP_TTL_EXPIRED_TRANSIT_ : IP_SUCCESS_);
  }
  const SockAddrIn6 unreachable = v6(netlab::env("NETLAB_UNREACH_IP6"));
  const IpOptionInformation options{64, 0, 0, 0, 0};
  EXPECT_EQ(icmp.Icmp6SendEcho2(h, nullptr, &unreachable, payload, sizeof payload, &options, area,
                                sizeof area, 3000),
            1u);
  EXPECT_TRUE(reply.Status == IP_DEST_HOST_UNREACHABLE_ || reply.Status == IP_DEST_NET_UNREACHABLE_)
      << reply.Status;
  uint8_t from[16];
  std::memcpy(from, reply.Address.sin6_addr, 16);
  EXPECT_EQ(text(from), routers[2]) << "the last router reports it";
  icmp.IcmpCloseHandle(h);
}

// Another process pings the destination over IPv6 all through the test
// (foreign_ping6.sh), plainly and to the second router's hop limit: an
// unconnected socket that listens for our answers hears none of its.
TEST_F(Icmp6Lab, AnUnconnectedSocketHearsNothingOfAnotherProcess) {
  const SOCKET receiver = open();
  const auto start = Clock::now();
  const Heard h = next(receiver, 2);
  EXPECT_EQ(h.length, -1) << "heard " << h.length << " bytes from " << h.from;
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 1.99);
  // Our own echo still comes through beside them.
  const SockAddrIn6 to = v6(dest);
  const auto request = echo(77);
  ASSERT_EQ(layer.sendto6(receiver, request.data(), static_cast<int32_t>(request.size()), 0, &to,
                          sizeof to),
            static_cast<int32_t>(request.size()));
  const Heard ours = next(receiver, 3);
  ASSERT_GT(ours.length, 0);
  EXPECT_EQ(ours.message[0], 129);
  EXPECT_EQ(ours.message[7], 77);
  EXPECT_EQ(next(receiver, 1).length, -1) << "and nothing else";
  layer.closesocket(receiver);
}

}  // namespace

// The helper's dealings with the kernel, in a network namespace of the
// test's own (root makes it; the calls themselves need no capability but
// the raw socket): the identifier a ping socket holds, and the socket filter
// that lets only the helper's own answers through.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/helper/identity.h"
#include "platform/helper/reply_filter.h"
#include "platform/wire/icmp_parse.h"
#include "tests/support/privilege.h"

namespace {

using namespace platform;
using Bytes = std::vector<uint8_t>;

// Bound to the loopback device below, so packets to it come back in through the input chain, where
// the rule rejects echo requests.
constexpr const char* kRejectingHost = "10.99.1.3";

// Runs a command quietly and tells whether it exited with 0. The parentheses make the outer
// redirection cover the whole command, even one with a redirection of its own, as in pingRange.
bool shell(const std::string& command) {
  return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

// Gives each test a new network namespace and closes the descriptors it was handed at the end.
class OwnNetwork : public ::testing::Test {
 protected:
  // Keeps the first reason for failure in `why`; once it is set, the later steps are skipped.
  void SetUp() override {
    std::string why;
    if (geteuid() != 0) why = "needs root to make a network namespace";
    // Must come before the steps: the shells started for them inherit this namespace, so the
    // addresses and rules stay out of the host's own network.
    if (why.empty() && unshare(CLONE_NEWNET) != 0) why = std::strerror(errno);
    // A new namespace starts with its loopback device down, so that is raised first.
    const std::string steps[] = {
        "ip link set lo up",
        std::string("ip addr add ") + kRejectingHost + "/32 dev lo",
        "nft add table ip helper_kernel",
        "nft add chain ip helper_kernel in '{ type filter hook input priority 0; }'",
        std::string("nft add rule ip helper_kernel in ip daddr ") + kRejectingHost +
            " icmp type echo-request reject with icmp type host-unreachable",
    };
    for (const std::string& step : steps)
      if (why.empty() && !shell(step)) why = "set-up step failed: " + step;
    REQUIRE_LAB(why.empty(), why);
  }
  void TearDown() override {
    // The list may contain a -1 from a call that failed; closing that does no more than set errno.
    for (int fd : fds_) close(fd);
  }
  int keep(int fd) {
    fds_.push_back(fd);
    return fd;
  }
  // Sets which groups may open ping sockets. The setting belongs to the network namespace, so the
  // host's is untouched.
  void pingRange(const char* range) {
    ASSERT_TRUE(shell(std::string("echo '") + range + "' > /proc/sys/net/ipv4/ping_group_range"));
  }

 private:
  std::vector<int> fds_;
};

// A ping socket of the default kind (sharing allowed, as ping makes them)
// asking for `id`.
int bindPing(int family, uint16_t id) {
  // Returns 0 if the identifier could be bound, else the negative errno of the call that failed.
  const int s = family == AF_INET ? socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP)
                                  : socket(AF_INET6, SOCK_DGRAM, IPPROTO_ICMPV6);
  if (s < 0) return -errno;
  int rc;
  if (family == AF_INET) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // For a ping socket the port number is the ICMP identifier.
    a.sin_port = htons(id);
    rc = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(id);
    rc = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // errno is taken before close, which could overwrite it. Closing also gives the identifier back,
  // so a successful probe holds nothing.
  const int err = rc == 0 ? 0 : -errno;
  close(s);
  return err;
}

TEST_F(OwnNetwork, TheIdentifierIsHeldAgainstPingSocketsOfBothFamilies) {
  // Every group, so that both the draw and the probes may open ping sockets.
  pingRange("0 2147483647");
  helper::Identity first, second;
  ASSERT_EQ(helper::drawIdentity(&first), 0);
  // The identifier is held for as long as this descriptor is open, so it is closed in TearDown and
  // not here.
  keep(first.reservation);
  ASSERT_GE(first.reservation, 0);
  EXPECT_NE(first.identifier, 0);
  EXPECT_EQ(bindPing(AF_INET, first.identifier), -EADDRINUSE);
  EXPECT_EQ(bindPing(AF_INET6, first.identifier), -EADDRINUSE);
  ASSERT_EQ(helper::drawIdentity(&second), 0);
  keep(second.reservation);
  EXPECT_NE(second.identifier, first.identifier) << "a held identifier is never drawn again";
  // Another identifier is free to bind, as before.
  EXPECT_EQ(bindPing(AF_INET, static_cast<uint16_t>(first.identifier ^ second.identifier ^ 1)), 0);
}

TEST_F(OwnNetwork, WithoutPingSocketsTheIdentifierIsStillDrawnAtRandom) {
  // A range whose low end lies above its high end is empty: nobody may open a ping socket, not
  // even root.
  pingRange("1 0");
  std::set<uint16_t> seen;
  for (int i = 0; i < 8; ++i) {
    helper::Identity identity;
    ASSERT_EQ(helper::drawIdentity(&identity), 0);
    // No socket could be had to hold the identifier, which is reported as -1 and not as an error.
    EXPECT_EQ(identity.reservation, -1);
    seen.insert(identity.identifier);
  }
  // Chance repeats are tolerated: up to three of the eight draws may coincide with earlier ones.
  EXPECT_GT(seen.size(), 4u) << "eight draws of 16 random bits";
}

// An echo request of 16 bytes with sequence number 1. Code and checksum are cleared of the filler
// before the sum is taken.
Bytes echoRequest(uint16_t id) {
  Bytes m(16, 0x5A);
  m[0] = icmp::kEchoRequest;
  m[1] = 0;
  m[2] = m[3] = 0;
  m[4] = static_cast<uint8_t>(id >> 8);
  m[5] = static_cast<uint8_t>(id);
  m[6] = 0;
  m[7] = 1;
  const uint16_t sum = icmp::internetChecksum(m.data(), m.size());
  m[2] = static_cast<uint8_t>(sum >> 8);
  m[3] = static_cast<uint8_t>(sum);
  return m;
}

// Hands over the ICMP message alone; the kernel puts the IP header in front of it.
void sendEcho(int raw, const char* to, uint16_t id) {
  const Bytes m = echoRequest(id);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr(to);
  ASSERT_EQ(sendto(raw, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
            static_cast<ssize_t>(m.size()));
}

// (type, identifier of the echo or of the quoted request) of each datagram
// that waits within `ms`.
std::vector<std::pair<int, int>> heard(int raw, int ms) {
  std::vector<std::pair<int, int>> out;
  // The bound keeps a steady stream of datagrams from holding the test for ever.
  for (int i = 0; i < 100; ++i) {
    pollfd p{raw, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) break;
    uint8_t d[1500];
    const ssize_t n = recv(raw, d, sizeof d, 0);
    // An offset of 0 means that no ICMP message was found, and the datagram is passed over.
    const size_t at = n > 0 ? icmp::icmpOffset(d, static_cast<size_t>(n)) : 0;
    if (at == 0) continue;
    const uint8_t* m = d + at;
    // An echo has its identifier in its own header. A report has it 28 bytes further on, behind
    // its 8-byte header and a quoted IP header of 20, so at bytes 32 and 33.
    const size_t quoted = m[0] == icmp::kEchoReply || m[0] == icmp::kEchoRequest ? 0 : 28;
    if (at + quoted + 8 > static_cast<size_t>(n)) continue;
    out.emplace_back(m[0], m[quoted + 4] << 8 | m[quoted + 5]);
    // The full wait is for the first datagram; once one has been heard, 200 ms of silence ends the
    // list.
    ms = 200;
  }
  return out;
}

TEST_F(OwnNetwork, TheReplyFilterPassesOurEchoRepliesAndEveryReport) {
  const uint16_t ours = 0x1234, theirs = 0x4321;
  const int filtered = keep(socket(AF_INET, SOCK_RAW, IPPROTO_ICMP));
  const int open = keep(socket(AF_INET, SOCK_RAW, IPPROTO_ICMP));
  ASSERT_GE(filtered, 0);
  ASSERT_GE(open, 0);
  // Attached before anything is sent, so that no datagram is queued unfiltered.
  ASSERT_EQ(helper::attachReplyFilter(filtered, ours, false), 0);
  sendEcho(open, "127.0.0.1", theirs);
  sendEcho(open, "127.0.0.1", ours);
  // Sent with the foreign identifier on purpose: the report about it must still pass the filter,
  // unlike the echo reply to the same identifier.
  sendEcho(open, kRejectingHost, theirs);
  const std::vector<std::pair<int, int>> expected = {{icmp::kEchoReply, ours},
                                                     {icmp::kDestinationUnreachable, theirs}};
  EXPECT_EQ(heard(filtered, 2000), expected);
  // Unfiltered, the same socket hears the requests and the other reply too.
  EXPECT_GT(heard(open, 2000).size(), expected.size());
}

}  // namespace

// The ICMP helper and the unprivileged ICMP sockets as the user nobody meets
// them in the lab: what an endpoint hears while another process pings, two
// windows with a helper each, a flood, and destinations that are no host.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/icmp/icmp_endpoint.h"
#include "platform/linux/icmp/icmp_helper_endpoint.h"
#include "platform/linux/platform.h"
#include "platform/wire/icmp_parse.h"
#include "platform/wire/icmp_parse_v6.h"
#include "tests/netlab/lab.h"

extern char** environ;

namespace {

using namespace platform;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kOurIdentifier = 0x4E53;
const Bytes kOurData = {'N', 'E', 'T', 'S', 'O', 'N', 'D', 'E', '-', 'P', 'R', 'O', 'B', 'E'};
// What foreign_ping.sh puts in root's pings.
const std::string kMarker = "MARKED";

uint32_t addr(const std::string& dotted) { return ::inet_addr(dotted.c_str()); }

Bytes echoRequest(uint16_t sequence) {
  Bytes m(8 + kOurData.size(), 0);
  m[0] = icmp::kEchoRequest;
  m[4] = kOurIdentifier >> 8;
  m[5] = kOurIdentifier & 0xFF;
  m[6] = static_cast<uint8_t>(sequence >> 8);
  m[7] = static_cast<uint8_t>(sequence);
  std::copy(kOurData.begin(), kOurData.end(), m.begin() + 8);
  const uint16_t sum = icmp::internetChecksum(m.data(), m.size());
  m[2] = static_cast<uint8_t>(sum >> 8);
  m[3] = static_cast<uint8_t>(sum);
  return m;
}

// Everything the endpoint hears within `ms`, or until `enough` datagrams.
std::vector<Bytes> gather(IcmpEndpoint& e, int ms, size_t enough = SIZE_MAX) {
  std::vector<Bytes> out;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (out.size() < enough && out.size() < 100000) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{e.pollFd(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    Bytes d(2048);
    const ssize_t n = e.recv(d.data(), d.size());
    if (n <= 0) continue;
    d.resize(static_cast<size_t>(n));
    out.push_back(std::move(d));
  }
  return out;
}

bool contains(const Bytes& d, const std::string& text) {
  return std::search(d.begin(), d.end(), text.begin(), text.end()) != d.end();
}

// The sequence number of one of our echo replies, or -1 for anything else.
int ourReply(const Bytes& d) {
  const size_t at = icmp::icmpOffset(d.data(), d.size());
  if (at == 0 || d.size() != at + 8 + kOurData.size()) return -1;
  const uint8_t* m = d.data() + at;
  if (m[0] != icmp::kEchoReply || (m[4] << 8 | m[5]) != kOurIdentifier) return -1;
  if (!std::equal(kOurData.begin(), kOurData.end(), m + 8)) return -1;
  return m[6] << 8 | m[7];
}

std::unique_ptr<IcmpEndpoint> openEndpoint() {
  int err = 0;
  auto e = openIcmpEndpoint(&err);
  EXPECT_NE(e, nullptr) << "errno " << err;
  return e;
}

bool someProcessNamed(const std::string& name) {
  DIR* d = opendir("/proc");
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    std::ifstream comm(std::string("/proc/") + e->d_name + "/comm");
    std::string line;
    if (std::getline(comm, line) && line == name) found = true;
  }
  closedir(d);
  return found;
}

// Root pings the destination with a marked payload, from another process,
// all through the test (foreign_ping.sh): an unconnected endpoint, which
// hears what every endpoint of its window hears, hears none of it.
TEST(Foreign, AnUnconnectedEndpointHearsOnlyItsOwnWindowsAnswers) {
  NETLAB_REQUIRE_LAB();
  ASSERT_TRUE(someProcessNamed("ping")) << "root's ping is not running";
  auto e = openEndpoint();
  ASSERT_NE(e, nullptr);
  const uint32_t dest = addr(netlab::env("NETLAB_DEST_IP"));
  std::set<int> sent;
  for (uint16_t seq = 1; seq <= 3; ++seq) {
    const Bytes request = echoRequest(seq);
    ASSERT_EQ(e->sendTo(request.data(), request.size(), dest), 22);
    sent.insert(seq);
  }
  // Root's pings come every 10 ms: two seconds would bring some 200 of them.
  std::set<int> answered;
  for (const Bytes& d : gather(*e, 2000)) {
    EXPECT_FALSE(contains(d, kMarker)) << "another process's echo reached us";
    const int seq = ourReply(d);
    EXPECT_NE(seq, -1) << "a datagram that answers none of our requests, " << d.size() << " bytes";
    EXPECT_TRUE(answered.insert(seq).second) << "sequence " << seq << " twice";
  }
  EXPECT_EQ(answered, sent);
}

std::vector<std::string> ownCommand(const char* filter) {
  char exe[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  return {n > 0 ? std::string(exe, static_cast<size_t>(n)) : "",
          std::string("--gtest_filter=") + filter};
}

pid_t spawn(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// The exit status of `pid`, killed after `seconds`.
int finish(pid_t pid, int seconds) {
  int status = 0;
  for (int i = 0; i < seconds * 10; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(100000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -2;
}

// Two processes, each with its window and its helper, trace the same line at
// the same time; each case checks its output exactly as when it runs alone.
TEST(TwoWindows, TraceAtOnceAndEachGetsItsOwnResult) {
  NETLAB_REQUIRE_LAB();
  const auto command = ownCommand("Lab.RawTraceThreeRoutersAway:Lab.ServiceTraceThreeRoutersAway");
  const pid_t first = spawn(command);
  const pid_t second = spawn(command);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_EQ(finish(first, 60), 0) << "first window";
  EXPECT_EQ(finish(second, 60), 0) << "second window";
}

// Requests as fast as the channel takes them for one second: the burst, then
// the rate, and every other request refused with its code and not sent.
TEST(HelperLimits, AFloodIsHeldToTheRate) {
  NETLAB_REQUIRE_LAB();
  auto e = openEndpoint();
  ASSERT_NE(e, nullptr);
  ASSERT_STREQ(e->kind(), "helper");
  const uint32_t dest = addr(netlab::env("NETLAB_DEST_IP"));
  std::set<int> accepted;
  size_t refused = 0;
  const auto t0 = Clock::now();
  double seconds = 0;
  for (uint32_t i = 0; i < 1000000 && seconds < 1.0; ++i) {
    const Bytes request = echoRequest(static_cast<uint16_t>(i));
    const ssize_t r = e->sendTo(request.data(), request.size(), dest);
    if (r == 22) {
      accepted.insert(static_cast<uint16_t>(i));
    } else {
      ASSERT_EQ(r, -EAGAIN) << "request " << i;
      ++refused;
    }
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  }
  std::printf("%zu sent, %zu refused in %.3f s\n", accepted.size(), refused, seconds);
  EXPECT_GE(accepted.size(), 30u + static_cast<size_t>(90 * seconds));
  EXPECT_LE(accepted.size(), 30u + static_cast<size_t>(100 * seconds) + 1);
  EXPECT_GT(refused, 0u);
  // What went out is what was granted: an answer for each, nothing more.
  std::set<int> answered;
  for (const Bytes& d : gather(*e, 3000, accepted.size())) answered.insert(ourReply(d));
  EXPECT_EQ(answered, accepted);
}

// Destinations that are no single host, on both ways a page sends: the
// socket layer (the error a page shows) and the endpoint itself.
TEST(HelperLimits, RefusesMulticastBroadcastAndReservedDestinations) {
  NETLAB_REQUIRE_LAB();
  const std::string clientSubnetBroadcast = "10.213.1.255";
  LinuxPlatform layer;
  SocketApi& sockets = layer.platform().sockets;
  WSADATA data{};
  ASSERT_EQ(sockets.WSAStartup(257, &data), 0);
  for (const std::string& dotted : {std::string("224.0.0.1"), std::string("255.255.255.255"),
                                    clientSubnetBroadcast, std::string("240.0.0.1")}) {
    auto e = openEndpoint();
    ASSERT_NE(e, nullptr);
    const Bytes request = echoRequest(1);
    EXPECT_EQ(e->sendTo(request.data(), request.size(), addr(dotted)), -EACCES) << dotted;
    EXPECT_EQ(e->connect(addr(dotted)), EACCES) << dotted;

    const SOCKET s = sockets.socket(2, 3, 1);
    ASSERT_NE(s, static_cast<SOCKET>(-1));
    SockAddrIn to{};
    to.sin_family = 2;
    const uint32_t a = addr(dotted);
    std::memcpy(to.sin_addr, &a, 4);
    EXPECT_EQ(sockets.sendto(s, request.data(), static_cast<int32_t>(request.size()), 0, &to, 16),
              -1)
        << dotted;
    EXPECT_EQ(sockets.WSAGetLastError(), 10013) << dotted;
    sockets.closesocket(s);
  }
  sockets.WSACleanup();
  // The same endpoint still serves a host.
  auto e = openEndpoint();
  ASSERT_NE(e, nullptr);
  const Bytes request = echoRequest(2);
  EXPECT_EQ(e->sendTo(request.data(), request.size(), addr(netlab::env("NETLAB_DEST_IP"))), 22);
}

}  // namespace

namespace {

using namespace platform;

IpAddress labAddress6(const char* variable) {
  uint8_t bytes[16] = {};
  const std::string text = netlab::env(variable);
  EXPECT_EQ(::inet_pton(AF_INET6, text.c_str(), bytes), 1) << variable << " = " << text;
  return IpAddress::ipv6(bytes);
}

std::vector<uint8_t> echoRequest6(uint16_t sequence) {
  std::vector<uint8_t> m = {128,
                            0,
                            0,
                            0,
                            0x4E,
                            0x36,
                            static_cast<uint8_t>(sequence >> 8),
                            static_cast<uint8_t>(sequence)};
  for (char c : std::string("NETSONDE-SIX")) m.push_back(static_cast<uint8_t>(c));
  return m;
}

// The next message within `ms`, with its sender; empty if none came.
std::vector<uint8_t> next6(IcmpEndpoint& e, IpAddress* from, int ms) {
  pollfd p{e.pollFd(), POLLIN, 0};
  if (poll(&p, 1, ms) != 1) return {};
  std::vector<uint8_t> m(1500);
  const ssize_t n = e.recvFrom(m.data(), m.size(), from);
  m.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return m;
}

// An IPv6 trace by hand, three routers away, through the helper: each hop
// limit brings the time-exceeded report of its router, quoting our request,
// and the fourth the destination's echo reply.
TEST(HelperIpv6Lab, TracesThreeRoutersAwayAndPingsTheDestination) {
  NETLAB_REQUIRE_LAB();
  int err = 0;
  auto e = openIcmpEndpoint(AF_INET6, &err);
  ASSERT_NE(e, nullptr) << "errno " << err;
  ASSERT_STREQ(e->kind(), "helper");
  const IpAddress dest = labAddress6("NETLAB_DEST_IP6");
  const char* routers[] = {"NETLAB_R1_IP6", "NETLAB_R2_IP6", "NETLAB_R3_IP6"};
  for (int hop = 1; hop <= 4; ++hop) {
    ASSERT_EQ(e->setTtl(hop), 0);
    const std::vector<uint8_t> request = echoRequest6(static_cast<uint16_t>(hop));
    ASSERT_EQ(e->sendTo(request.data(), request.size(), dest),
              static_cast<ssize_t>(request.size()));
    IpAddress from;
    const std::vector<uint8_t> answer = next6(*e, &from, 5000);
    ASSERT_FALSE(answer.empty()) << "hop " << hop;
    if (hop < 4) {
      EXPECT_EQ(from, labAddress6(routers[hop - 1])) << "hop " << hop;
      EXPECT_EQ(answer[0], icmp6::kTimeExceeded) << "hop " << hop;
      const icmp6::QuotedEcho quote = icmp6::quotedEcho(answer.data(), answer.size());
      ASSERT_NE(quote.offset, 0u) << "hop " << hop;
      EXPECT_EQ(answer[quote.offset + 6] << 8 | answer[quote.offset + 7], hop);
      EXPECT_EQ(answer[quote.offset + 4] << 8 | answer[quote.offset + 5], 0x4E36)
          << "the endpoint's own identifier, quoted";
    } else {
      EXPECT_EQ(from, dest);
      EXPECT_EQ(answer, [&] {
        std::vector<uint8_t> reply = request;
        reply[0] = icmp6::kEchoReply;
        reply[2] = answer[2];
        reply[3] = answer[3];
        return reply;
      }());
    }
  }
}

TEST(HelperIpv6Lab, RefusesMulticastAndTheUnspecifiedAddress) {
  NETLAB_REQUIRE_LAB();
  int err = 0;
  auto e = openIcmpEndpoint(AF_INET6, &err);
  ASSERT_NE(e, nullptr) << "errno " << err;
  ASSERT_STREQ(e->kind(), "helper");
  const std::vector<uint8_t> request = echoRequest6(1);
  for (const char* text : {"ff02::1", "::", "ff02::2", "::ffff:10.213.4.2"}) {
    uint8_t bytes[16] = {};
    ASSERT_EQ(::inet_pton(AF_INET6, text, bytes), 1);
    EXPECT_EQ(e->sendTo(request.data(), request.size(), IpAddress::ipv6(bytes)), -EACCES) << text;
  }
  IpAddress from;
  EXPECT_TRUE(next6(*e, &from, 500).empty()) << "nothing was sent, nothing answers";
  EXPECT_EQ(e->sendTo(request.data(), request.size(), labAddress6("NETLAB_DEST_IP6")),
            static_cast<ssize_t>(request.size()));
  EXPECT_FALSE(next6(*e, &from, 5000).empty());
}

}  // namespace

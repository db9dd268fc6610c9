// The probers against the lab: a line of three routers and a destination
// that drops ICMP echo requests and listens on TCP port 443
// (probe_lab_setup.sh). UDP and TCP need no privilege; ICMP is the
// root's, or refused.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/linux/icmp/icmp_endpoint.h"
#include "platform/linux/icmp/icmp_service.h"
#include "platform/linux/probe/linux_probes.h"
#include "platform/linux/probe/probe_address.h"
#include "platform/wire/icmp_parse.h"
#include "tests/netlab/lab.h"
#include "tests/platform/linux/probe/probe_wait.h"

namespace {

using namespace platform_test;
using netlab::env;
using platform::ProbeKind;
using platform::ProbeOutcome;
using std::chrono::milliseconds;

constexpr uint16_t kFirstUdpPort = 33434;
constexpr uint16_t kListening = 443;
constexpr uint16_t kClosed = 444;

struct Route {
  int family;
  std::vector<std::string> routers;
  std::string destination;
  std::string unreachable;
};

std::vector<Route> routes() {
  return {
      {AF_INET,
       {env("NETLAB_R1_IP"), env("NETLAB_R2_IP"), env("NETLAB_R3_IP")},
       env("NETLAB_DEST_IP"),
       env("NETLAB_UNREACH_IP")},
      {AF_INET6,
       {env("NETLAB_R1_IP6"), env("NETLAB_R2_IP6"), env("NETLAB_R3_IP6")},
       env("NETLAB_DEST_IP6"),
       env("NETLAB_UNREACH_IP6")},
  };
}

const char* name(int family) { return family == AF_INET6 ? "IPv6" : "IPv4"; }

class ProbeLab : public ::testing::Test {
 protected:
  void SetUp() override { NETLAB_REQUIRE_LAB(); }

  std::unique_ptr<platform::Prober> open(ProbeKind kind, int family) {
    int err = 0;
    auto prober = probes.openProber(kind, family, &err);
    EXPECT_NE(prober, nullptr) << name(family) << ": " << std::strerror(err);
    return prober;
  }

  // Probes of hop limits 1 to 4 at once, with their answers by hop limit.
  std::map<uint64_t, platform::ProbeAnswer> probeEachHop(ProbeKind kind, const Route& route,
                                                         uint16_t port) {
    std::map<uint64_t, platform::ProbeAnswer> by;
    auto prober = open(kind, route.family);
    if (!prober) return by;
    for (int hop = 1; hop <= 4; ++hop) {
      // UDP varies the destination port per probe, as traceroute does.
      const auto p = static_cast<uint16_t>(kind == ProbeKind::Udp ? port + hop : port);
      EXPECT_EQ(sendPaced(*prober, probeTo(kind, route.destination, p, hop, uint64_t(hop))), 0);
    }
    for (const auto& a : waitForAnswers(*prober, 4, milliseconds(5000))) {
      EXPECT_EQ(by.count(a.token), 0u) << "one answer per probe";
      by[a.token] = a;
    }
    return by;
  }

  void expectTheRoute(ProbeKind kind, uint16_t port) {
    for (const Route& route : routes()) {
      SCOPED_TRACE(name(route.family));
      auto by = probeEachHop(kind, route, port);
      ASSERT_EQ(by.size(), 4u);
      for (int hop = 1; hop <= 3; ++hop) {
        EXPECT_EQ(by[hop].outcome, ProbeOutcome::TimeExceeded) << hop;
        EXPECT_EQ(addressText(by[hop].source), route.routers[hop - 1]) << hop;
        EXPECT_GT(by[hop].rttUs, 0) << hop;
        EXPECT_LT(by[hop].rttUs, 1'000'000) << hop;
      }
      EXPECT_EQ(by[4].outcome, ProbeOutcome::Reached);
      EXPECT_EQ(addressText(by[4].source), route.destination);
      EXPECT_FALSE(by[4].tcpRefused);
    }
  }

  // The client's TCP sockets, and what listens at the destination where
  // this user may look.
  static std::string listeners() {
    std::string out;
    if (FILE* p = ::popen("ss -tani 2>&1", "r")) {
      char line[512];
      while (std::fgets(line, sizeof line, p) != nullptr) out += line;
      ::pclose(p);
    }
    std::string dest;
    if (::geteuid() == 0) netlab::runIn(env("NETLAB_NS_DEST"), "ss -Hltn; nft list ruleset", dest);
    return out + dest;
  }

  platform::LinuxProbes probes;
};

TEST_F(ProbeLab, UdpHearsEachRouterThenTheDestination) {
  expectTheRoute(ProbeKind::Udp, kFirstUdpPort);
}

TEST_F(ProbeLab, TcpHearsEachRouterThenTheListeningDestination) {
  expectTheRoute(ProbeKind::TcpSyn, kListening);
}

TEST_F(ProbeLab, AClosedTcpPortsResetCountsAsReached) {
  for (const Route& route : routes()) {
    SCOPED_TRACE(name(route.family));
    auto tcp = open(ProbeKind::TcpSyn, route.family);
    ASSERT_TRUE(tcp);
    ASSERT_EQ(sendPaced(*tcp, probeTo(ProbeKind::TcpSyn, route.destination, kClosed, 64, 1)), 0);
    const auto answers = waitForAnswers(*tcp, 1, milliseconds(5000));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].outcome, ProbeOutcome::Reached);
    EXPECT_TRUE(answers[0].tcpRefused);
    EXPECT_EQ(addressText(answers[0].source), route.destination);
  }
}

TEST_F(ProbeLab, AnUnreachableAddressEndsAtTheRejectingRouter) {
  struct Expected {
    int family;
    uint8_t type, code;
  };
  // Host unreachable; ICMPv6 address unreachable.
  const Expected expected[] = {{AF_INET, 3, 1}, {AF_INET6, 1, 3}};
  const auto all = routes();
  for (size_t i = 0; i < all.size(); ++i) {
    const Route& route = all[i];
    SCOPED_TRACE(name(route.family));
    for (ProbeKind kind : {ProbeKind::Udp, ProbeKind::TcpSyn}) {
      auto prober = open(kind, route.family);
      ASSERT_TRUE(prober);
      ASSERT_EQ(sendPaced(*prober, probeTo(kind, route.unreachable, kListening, 64, 9)), 0);
      const auto answers = waitForAnswers(*prober, 1, milliseconds(5000));
      ASSERT_EQ(answers.size(), 1u) << (kind == ProbeKind::Udp ? "UDP" : "TCP");
      EXPECT_EQ(answers[0].outcome, ProbeOutcome::Unreachable);
      EXPECT_EQ(addressText(answers[0].source), route.routers[2]);
      EXPECT_EQ(answers[0].icmpType, expected[i].type);
      EXPECT_EQ(answers[0].icmpCode, expected[i].code);
    }
  }
}

// The destination drops echo requests: TCP 443 gets through all the same.
// Where this user has ICMP at all, the echo is never answered.
TEST_F(ProbeLab, ADestinationThatDropsEchoAnswersTcp443) {
  const char* kind = std::getenv("NETSONDE_EXPECT_ICMP_KIND");
  const bool noIcmp = kind != nullptr && std::strcmp(kind, "none") == 0;
  for (const Route& route : routes()) {
    SCOPED_TRACE(name(route.family));
    auto tcp = open(ProbeKind::TcpSyn, route.family);
    ASSERT_TRUE(tcp);
    ASSERT_EQ(sendPaced(*tcp, probeTo(ProbeKind::TcpSyn, route.destination, kListening, 64, 1)), 0);
    const auto reached = waitForAnswers(*tcp, 1, milliseconds(5000));
    ASSERT_EQ(reached.size(), 1u) << listeners();
    EXPECT_EQ(reached[0].outcome, ProbeOutcome::Reached);
    EXPECT_FALSE(reached[0].tcpRefused);

    int err = 0;
    auto icmp = probes.openProber(ProbeKind::IcmpEcho, route.family, &err);
    if (noIcmp) {
      EXPECT_EQ(icmp, nullptr);
      EXPECT_EQ(err, EACCES) << std::strerror(err);
      continue;
    }
    ASSERT_TRUE(icmp) << std::strerror(err);
    ASSERT_EQ(sendPaced(*icmp, probeTo(ProbeKind::IcmpEcho, route.destination, 0, 64, uint64_t(2))),
              0);
    EXPECT_TRUE(waitForAnswers(*icmp, 1, milliseconds(1500)).empty());
  }
}

// As root, who may narrow a link: r2 forwards no more than 1400 bytes
// towards the destination. A probe that may not be fragmented hears so
// from r2, with the MTU; a smaller one gets through.
TEST_F(ProbeLab, ANarrowLinkSaysHowBigAProbeMayBe) {
  ASSERT_EQ(netlab::runIn(netlab::routerNamespace(2), "ip link set dev next mtu 1400"), 0);
  for (const Route& route : routes()) {
    SCOPED_TRACE(name(route.family));
    auto udp = open(ProbeKind::Udp, route.family);
    ASSERT_TRUE(udp);
    auto big = probeTo(ProbeKind::Udp, route.destination, kFirstUdpPort, 64, 1);
    big.size = 1500;
    big.dontFragment = true;
    auto fits = probeTo(ProbeKind::Udp, route.destination, kFirstUdpPort + 1, 64, 2);
    fits.size = 1400;
    fits.dontFragment = true;
    ASSERT_EQ(sendPaced(*udp, big), 0);
    ASSERT_EQ(sendPaced(*udp, fits), 0);
    std::map<uint64_t, platform::ProbeAnswer> by;
    for (const auto& a : waitForAnswers(*udp, 2, milliseconds(5000))) by[a.token] = a;
    ASSERT_EQ(by.size(), 2u);
    EXPECT_EQ(by[1].outcome, ProbeOutcome::FragmentationNeeded);
    EXPECT_EQ(by[1].mtu, 1400u);
    EXPECT_EQ(addressText(by[1].source), route.routers[1]);
    EXPECT_EQ(by[2].outcome, ProbeOutcome::Reached);
  }
}

// As root: ICMP echo through the prober, over the raw kind.
TEST_F(ProbeLab, IcmpHearsEachRouterThenTheDestination) {
  for (const Route& route : routes()) {
    SCOPED_TRACE(name(route.family));
    Route reachable = route;
    // The destination drops echo; its second address answers.
    reachable.destination = env(route.family == AF_INET6 ? "NETLAB_DEST2_IP6" : "NETLAB_DEST2_IP");
    auto by = probeEachHop(ProbeKind::IcmpEcho, reachable, 0);
    ASSERT_EQ(by.size(), 4u);
    for (int hop = 1; hop <= 3; ++hop) {
      EXPECT_EQ(by[hop].outcome, ProbeOutcome::TimeExceeded) << hop;
      EXPECT_EQ(addressText(by[hop].source), route.routers[hop - 1]) << hop;
    }
    EXPECT_EQ(by[4].outcome, ProbeOutcome::Reached);
    EXPECT_EQ(addressText(by[4].source), reachable.destination);
  }
}

// A trace's two endpoints, as the Trace page opens them (raw as root, ping
// sockets for a user they admit), beside an ICMP prober of the same host
// in the same process. The trace's listening endpoint hears its own
// sender's report and nothing of the prober's: no reply, no report, and
// for a raw socket not even a wake-up of its descriptor.
TEST_F(ProbeLab, ATraceHearsOnlyItsOwnReportsBesideAProber) {
  for (const Route& route : routes()) {
    SCOPED_TRACE(name(route.family));
    const bool v6 = route.family == AF_INET6;
    const std::string host = env(v6 ? "NETLAB_DEST2_IP6" : "NETLAB_DEST2_IP");
    int err = 0;
    auto receiver = platform::openIcmpEndpoint(route.family, &err);
    auto sender = platform::openIcmpEndpoint(route.family, &err);
    ASSERT_TRUE(receiver && sender) << std::strerror(err);
    ASSERT_EQ(sender->connect(platform::toIpAddress(probeAddress(host))), 0);
    ASSERT_EQ(sender->setTtl(1), 0);

    Route other = route;
    other.destination = host;
    ASSERT_EQ(probeEachHop(ProbeKind::IcmpEcho, other, 0).size(), 4u);
    pollfd p{receiver->pollFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 200), 0) << "the prober's answers never reached the trace";

    uint8_t request[8 + 12] = {v6 ? uint8_t{128} : uint8_t{8}};
    ASSERT_GT(sender->send(request, sizeof request), 0);
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    ASSERT_TRUE(receiver->hasAnswer());
    uint8_t buf[2048];
    platform::IpAddress from;
    ASSERT_GT(receiver->recvFrom(buf, sizeof buf, &from), 0);
    EXPECT_EQ(buf[v6 ? 0 : 20], v6 ? 3 : 11) << "time exceeded";
    EXPECT_EQ(addressText(platform::toProbeAddress(from)), route.routers[0]);
  }
}

// The echo service, as a watch of today uses it beside the Trace page: its
// report of a hop never reaches the trace's listening endpoint.
TEST_F(ProbeLab, ATraceHearsNothingOfTheEchoService) {
  int err = 0;
  auto receiver = platform::openIcmpEndpoint(AF_INET, &err);
  ASSERT_TRUE(receiver) << std::strerror(err);
  platform::LinuxIcmp service;
  const platform::HANDLE handle = service.IcmpCreateFile();
  ASSERT_NE(handle, platform::kInvalidIcmpHandle);
  const platform::ProbeAddress host = probeAddress(env("NETLAB_DEST2_IP"));
  uint32_t destination;
  std::memcpy(&destination, host.bytes, 4);
  const platform::IpOptionInformation options{1, 0, 0, 0, 0};
  alignas(platform::IcmpEchoReply) uint8_t reply[256];
  const char data[] = "watch";
  EXPECT_EQ(service.IcmpSendEcho(handle, destination, data, sizeof data, &options, reply,
                                 sizeof reply, 2000),
            1u);
  platform::IcmpEchoReply answer;
  std::memcpy(&answer, reply, sizeof answer);
  EXPECT_EQ(answer.Status, platform::IP_TTL_EXPIRED_TRANSIT_) << "from r1";
  pollfd p{receiver->pollFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 200), 0) << "the service's report never reached the trace";
  service.IcmpCloseHandle(handle);
}

}  // namespace

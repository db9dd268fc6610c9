// The real probers on loopback: every answer kind that loopback can give,
// matching, cancellation, the shared pace, and ICMP answers kept apart
// from a page's raw socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <thread>

#include "platform/linux/probe/linux_probes.h"
#include "platform/wire/icmp_parse.h"
#include "tests/platform/linux/layer_fixture.h"
#include "tests/platform/linux/private_net.h"
#include "tests/platform/linux/probe/probe_wait.h"
#include "tests/support/privilege.h"

namespace {

using namespace platform_test;
using platform::ProbeKind;
using platform::ProbeOutcome;
using std::chrono::milliseconds;

const char* loopbackOf(int family) { return family == AF_INET6 ? "::1" : "127.0.0.1"; }

// A socket of the test's own on loopback; port() is its port.
class LocalSocket {
 public:
  // Binding with port 0 lets the kernel pick a free port, which getsockname then reads back. A
  // stream socket also listens, so the kernel completes handshakes by itself, without any accept
  // in the test.
  LocalSocket(int family, int type) : fd_(::socket(family, type | SOCK_CLOEXEC, 0)) {
    sockaddr_storage a{};
    socklen_t length = 0;
    if (family == AF_INET6) {
      auto* six = reinterpret_cast<sockaddr_in6*>(&a);
      six->sin6_family = AF_INET6;
      six->sin6_addr = in6addr_loopback;
      length = sizeof *six;
    } else {
      auto* four = reinterpret_cast<sockaddr_in*>(&a);
      four->sin_family = AF_INET;
      four->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof *four;
    }
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), length);
    if (type == SOCK_STREAM) ::listen(fd_, 8);
    length = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&a)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&a)->sin_port);
  }
  ~LocalSocket() { closeNow(); }
  // Resetting fd_ to -1 makes a second call, such as the destructor's, do nothing.
  void closeNow() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }
  uint16_t port() const { return port_; }

 private:
  int fd_;
  uint16_t port_ = 0;
};

// A port of loopback where nothing listens.
uint16_t closedPort(int family, int type) {
  // The socket closes on return, so the port just picked by the kernel has no owner when the probe
  // arrives. The tests count on nobody else taking it in between.
  LocalSocket s(family, type);
  return s.port();
}

// Only EBADF means closed. Descriptor numbers are reused, so ask before anything else opens a new
// one.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// The parameter is the address family, so every case here runs once over IPv4 and once over IPv6.
class ProbeLoopback : public ::testing::TestWithParam<int> {
 protected:
  std::unique_ptr<platform::Prober> open(ProbeKind kind) {
    int err = 0;
    auto prober = probes.openProber(kind, GetParam(), &err);
    EXPECT_NE(prober, nullptr) << err;
    return prober;
  }
  platform::ProbeRequest to(ProbeKind kind, uint16_t port, uint64_t token) {
    return probeTo(kind, loopbackOf(GetParam()), port, 64, token);
  }
  platform::LinuxProbes probes;
};

INSTANTIATE_TEST_SUITE_P(Families, ProbeLoopback, ::testing::Values(AF_INET, AF_INET6),
                         [](const auto& family) { return family.param == AF_INET6 ? "v6" : "v4"; });

// Tokens 11 and 12 go to closed UDP ports, 21 to a listening TCP port and 22 to a closed one. All
// four count as reached, since an answer from the destination itself proves arrival; tcpRefused
// alone tells 22 from 21.
TEST_P(ProbeLoopback, EachAnswerKindMatchesItsOwnProbe) {
  auto udp = open(ProbeKind::Udp);
  auto tcp = open(ProbeKind::TcpSyn);
  ASSERT_TRUE(udp && tcp);
  LocalSocket listening(GetParam(), SOCK_STREAM);
  const uint16_t closedUdp = closedPort(GetParam(), SOCK_DGRAM);
  const uint16_t closedUdp2 = closedPort(GetParam(), SOCK_DGRAM);
  ASSERT_EQ(sendPaced(*udp, to(ProbeKind::Udp, closedUdp, 11)), 0);
  ASSERT_EQ(sendPaced(*udp, to(ProbeKind::Udp, closedUdp2, 12)), 0);
  ASSERT_EQ(sendPaced(*tcp, to(ProbeKind::TcpSyn, listening.port(), 21)), 0);
  ASSERT_EQ(sendPaced(*tcp, to(ProbeKind::TcpSyn, closedPort(GetParam(), SOCK_STREAM), 22)), 0);

  std::map<uint64_t, platform::ProbeAnswer> by;
  // Each prober has two probes under way. Answers are filed by token because they may come in
  // another order than the probes were sent.
  for (auto* p : {udp.get(), tcp.get()})
    for (const auto& a : waitForAnswers(*p, 2, milliseconds(2000))) {
      EXPECT_EQ(by.count(a.token), 0u) << "one answer per probe";
      by[a.token] = a;
    }
  ASSERT_EQ(by.size(), 4u);
  for (uint64_t token : {11, 12, 21, 22}) {
    const auto& a = by[token];
    EXPECT_EQ(a.outcome, ProbeOutcome::Reached) << token;
    EXPECT_EQ(addressText(a.source), loopbackOf(GetParam())) << token;
    EXPECT_GE(a.rttUs, 0) << token;
    EXPECT_LT(a.rttUs, 1'000'000) << token;
  }
  EXPECT_FALSE(by[21].tcpRefused);
  EXPECT_TRUE(by[22].tcpRefused);
  EXPECT_TRUE(udp->pollFds().empty() && tcp->pollFds().empty()) << "answered probes leave";
  // With both UDP probes answered, a further wait must bring nothing, such as a second answer to
  // the same probe.
  EXPECT_TRUE(waitForAnswers(*udp, 1, milliseconds(200)).empty());
}

TEST_P(ProbeLoopback, AnAcceptedConnectionIsResetAtOnce) {
  auto tcp = open(ProbeKind::TcpSyn);
  ASSERT_TRUE(tcp);
  LocalSocket listening(GetParam(), SOCK_STREAM);
  ASSERT_EQ(sendPaced(*tcp, to(ProbeKind::TcpSyn, listening.port(), 1)), 0);
  ASSERT_EQ(waitForAnswers(*tcp, 1, milliseconds(2000)).size(), 1u);
  // SOCK_NONBLOCK applies to the accepted socket, so the recv below returns at once and tells
  // three outcomes apart: EAGAIN for a connection left open, 0 for an orderly close, ECONNRESET
  // for a reset.
  const int accepted = ::accept4(listening.fd(), nullptr, nullptr, SOCK_NONBLOCK);
  ASSERT_GE(accepted, 0);
  char b;
  EXPECT_EQ(::recv(accepted, &b, 1, 0), -1);
  EXPECT_EQ(errno, ECONNRESET) << "reset, not closed in order nor left open";
  ::close(accepted);
}

// The destination ends the connection before the prober looks: the
// handshake still counts, whether it closed in order or reset.
TEST_P(ProbeLoopback, AConnectionTheDestinationEndsAtOnceStillReachedIt) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "closed");
    auto tcp = open(ProbeKind::TcpSyn);
    ASSERT_TRUE(tcp);
    LocalSocket listening(GetParam(), SOCK_STREAM);
    ASSERT_EQ(sendPaced(*tcp, to(ProbeKind::TcpSyn, listening.port(), 1)), 0);
    pollfd p{listening.fd(), POLLIN, 0};
    // The listening socket becomes readable once the handshake is complete, so the accept that
    // follows does not block.
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    const int accepted = ::accept4(listening.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    if (reset) {
      // Lingering switched on with a time of zero makes close send a reset instead of an orderly
      // end.
      const linger abort{1, 0};
      ::setsockopt(accepted, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(accepted);
    // Leaves time for the end of the connection to reach the prober's socket before it is first
    // read; otherwise the test might see a connection that is still open and prove nothing.
    std::this_thread::sleep_for(milliseconds(20));
    const auto answers = waitForAnswers(*tcp, 1, milliseconds(2000));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].outcome, ProbeOutcome::Reached);
    EXPECT_FALSE(answers[0].tcpRefused);
  }
}

TEST_P(ProbeLoopback, ADatagramFromTheDestinationPortCountsAsReached) {
  auto udp = open(ProbeKind::Udp);
  ASSERT_TRUE(udp);
  LocalSocket server(GetParam(), SOCK_DGRAM);
  auto request = to(ProbeKind::Udp, server.port(), 5);
  // The size counts the whole packet with its headers. For IPv4 20 + 8 bytes come off, leaving 72
  // of payload; for IPv6 40 + 8, leaving 52.
  request.size = 100;
  ASSERT_EQ(sendPaced(*udp, request), 0);
  uint8_t buf[2048];
  sockaddr_storage from{};
  socklen_t length = sizeof from;
  pollfd p{server.fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  const ssize_t n =
      ::recvfrom(server.fd(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &length);
  EXPECT_EQ(n, GetParam() == AF_INET6 ? 100 - 48 : 100 - 28) << "padded to the packet's size";
  // The reply goes to the source address that recvfrom stored, and leaves from the very port the
  // probe was sent to, which is what makes it an answer.
  ASSERT_EQ(::sendto(server.fd(), "x", 1, 0, reinterpret_cast<sockaddr*>(&from), length), 1);
  const auto answers = waitForAnswers(*udp, 1, milliseconds(2000));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].token, 5u);
  EXPECT_EQ(answers[0].outcome, ProbeOutcome::Reached);
}

TEST_P(ProbeLoopback, ACancelledProbesSocketClosesAndItsAnswerIsDropped) {
  for (ProbeKind kind : {ProbeKind::Udp, ProbeKind::TcpSyn}) {
    auto prober = open(kind);
    ASSERT_TRUE(prober);
    const int type = kind == ProbeKind::Udp ? SOCK_DGRAM : SOCK_STREAM;
    ASSERT_EQ(sendPaced(*prober, to(kind, closedPort(GetParam(), type), 7)), 0);
    ASSERT_EQ(sendPaced(*prober, to(kind, closedPort(GetParam(), type), 8)), 0);
    // The check below takes fds[0] for the socket of token 7, so it relies on pollFds listing the
    // probes in the order they were sent.
    const auto fds = prober->pollFds();
    ASSERT_EQ(fds.size(), 2u);
    // The answers are already on their way, or here: they must not count.
    prober->cancel(7);
    EXPECT_FALSE(isOpen(fds[0].fd)) << "closed at once";
    // Two answers are asked for though one is expected, so that an answer to the cancelled probe
    // would have its chance to show up.
    const auto answers = waitForAnswers(*prober, 2, milliseconds(500));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].token, 8u);
    ASSERT_EQ(sendPaced(*prober, to(kind, closedPort(GetParam(), type), 9)), 0);
    // The descriptor is noted before cancelAll, since pollFds no longer lists it afterwards.
    const int fd = prober->pollFds().at(0).fd;
    prober->cancelAll();
    EXPECT_TRUE(prober->pollFds().empty());
    EXPECT_FALSE(isOpen(fd));
    EXPECT_TRUE(prober->readReady().empty());
  }
}

TEST_P(ProbeLoopback, TwoProbesOfOneFlowAndPortAtOnceAreRefused) {
  auto udp = open(ProbeKind::Udp);
  ASSERT_TRUE(udp);
  const uint16_t port = closedPort(GetParam(), SOCK_DGRAM);
  // Bound but never read, this socket keeps the first probe unanswered and so still under way when
  // the next two are tried.
  LocalSocket silent(GetParam(), SOCK_DGRAM);  // never answers
  ASSERT_EQ(sendPaced(*udp, to(ProbeKind::Udp, silent.port(), 1)), 0);
  // Token 2 is new, so only the shared port stands in its way. The next line repeats both token
  // and port and gets EEXIST, so a repeated token is reported ahead of the port clash.
  EXPECT_EQ(udp->send(to(ProbeKind::Udp, silent.port(), 2)), EADDRINUSE);
  EXPECT_EQ(udp->send(to(ProbeKind::Udp, silent.port(), 1)), EEXIST) << "a token under way";
  EXPECT_EQ(sendPaced(*udp, to(ProbeKind::Udp, port, 3)), 0) << "another port is another socket";
}

TEST_P(ProbeLoopback, RequestsThatCannotLeaveAreRefusedBeforeThePace) {
  auto udp = open(ProbeKind::Udp);
  ASSERT_TRUE(udp);
  const uint16_t port = closedPort(GetParam(), SOCK_DGRAM);
  struct Case {
    const char* what;
    // Changes one field of an otherwise valid request, so the error can only come from that field.
    std::function<void(platform::ProbeRequest&)> spoil;
    int error;
  };
  // The hop limits 0 and 256 sit just outside the accepted range of 1 to 255. The other-family
  // case picks the opposite of the parameter, so it holds in both runs.
  const Case cases[] = {
      {"another kind", [](auto& r) { r.kind = ProbeKind::TcpSyn; }, EINVAL},
      {"another family",
       [&](auto& r) { r.destination = probeAddress(GetParam() == AF_INET ? "::1" : "127.0.0.1"); },
       EAFNOSUPPORT},
      {"no address", [](auto& r) { r.destination = {}; }, EAFNOSUPPORT},
      {"hop limit 0", [](auto& r) { r.hopLimit = 0; }, EINVAL},
      {"hop limit 256", [](auto& r) { r.hopLimit = 256; }, EINVAL},
      {"port 0", [](auto& r) { r.port = 0; }, EINVAL},
  };
  for (const Case& c : cases) {
    auto r = to(ProbeKind::Udp, port, 1);
    c.spoil(r);
    EXPECT_EQ(udp->send(r), c.error) << c.what;
  }
  // No refused request may leave a socket behind.
  EXPECT_TRUE(udp->pollFds().empty());
}

// One pace for the whole process, across kinds: a burst of 30, then one
// probe per 10 ms.
TEST(ProbePace, PastTheBurstEveryKindWaits) {
  // Whatever the cases before took is given back meanwhile.
  std::this_thread::sleep_for(milliseconds(350));
  // At one probe per 10 ms, the 350 ms pause is worth 35 probes, more than the burst of 30, so the
  // count below starts from a full allowance.
  platform::LinuxProbes probes;
  int err = 0;
  auto udp = probes.openProber(ProbeKind::Udp, AF_INET, &err);
  auto tcp = probes.openProber(ProbeKind::TcpSyn, AF_INET, &err);
  ASSERT_TRUE(udp && tcp);
  const uint16_t port = closedPort(AF_INET, SOCK_DGRAM);
  int left = 0;
  int result = 0;
  // Forty tries are more than the burst allows, so the loop should end on the pace. Every probe
  // has its own port and token, because a clash of either would end it early with another error.
  for (uint16_t i = 0;
       i < 40 && (result = udp->send(probeTo(ProbeKind::Udp, "127.0.0.1",
                                             static_cast<uint16_t>(port + i), 64, i))) == 0;
       ++i)
    ++left;
  EXPECT_EQ(result, EWOULDBLOCK);
  EXPECT_GE(left, 30);
  // The one extra allows for a loop that takes 10 ms or a little more, in which the rate gives
  // back a probe.
  EXPECT_LE(left, 31) << "a burst of 30, and what the rate gave meanwhile";
  const auto tcpProbe = probeTo(ProbeKind::TcpSyn, "127.0.0.1", port, 64, 100);
  EXPECT_EQ(tcp->send(tcpProbe), EWOULDBLOCK) << "the pace is the process's";
  // At 10 ms a probe, 25 ms gives back two, enough for the single TCP probe even if timing is
  // slightly off.
  std::this_thread::sleep_for(milliseconds(25));
  EXPECT_EQ(tcp->send(tcpProbe), 0);
}

// ICMP through the prober, as root: a raw endpoint kept apart from the
// pages' raw sockets, each hearing only its own answers.
TEST(ProbeIcmpApart, APagesRawSocketHearsNoneOfTheProbersAnswers) {
  REQUIRE_ROOT();
  std::string why;
  REQUIRE_LAB(enterPrivateNetwork(&why), why);
  // The page's socket is opened before the prober sends anything, so it is already listening when
  // the answers arrive. An empty queue at the end then shows that they were kept from it, not that
  // it came too late.
  platform::LinuxSockets layer;
  // As the Trace page listens, not connected: it hears the ICMP that
  // reaches every raw socket of the process that is not kept apart.
  const platform::SOCKET page = layer.socket(2, 3, 1);
  ASSERT_NE(page, platform::INVALID_SOCKET);

  platform::LinuxProbes probes;
  int err = 0;
  auto icmp = probes.openProber(ProbeKind::IcmpEcho, AF_INET, &err);
  ASSERT_TRUE(icmp) << err;
  ASSERT_EQ(sendPaced(*icmp, probeTo(ProbeKind::IcmpEcho, "127.0.0.1", 0, 64, 3)), 0);
  // The rejecting host answers the echo with an unreachable report.
  const RejectingHost& rejecting = kRejectingHosts[1];
  ASSERT_EQ(sendPaced(*icmp, probeTo(ProbeKind::IcmpEcho, rejecting.address, 0, 64, 4)), 0);
  std::map<uint64_t, platform::ProbeAnswer> by;
  for (const auto& a : waitForAnswers(*icmp, 2, milliseconds(2000))) by[a.token] = a;
  ASSERT_EQ(by.size(), 2u);
  EXPECT_EQ(by[3].outcome, ProbeOutcome::Reached);
  EXPECT_EQ(addressText(by[3].source), "127.0.0.1");
  EXPECT_EQ(by[4].outcome, ProbeOutcome::Unreachable);
  EXPECT_EQ(by[4].icmpType, 3);
  EXPECT_EQ(by[4].icmpCode, 1) << "host unreachable";

  // Neither the reply nor the report passed the page socket's filter.
  uint8_t b;
  // Both answers have been collected by now, so a copy meant for this socket would be waiting in
  // its queue. MSG_DONTWAIT turns an empty queue into EAGAIN instead of a hang.
  EXPECT_EQ(::recv(page, &b, 1, MSG_PEEK | MSG_DONTWAIT), -1);
  EXPECT_EQ(errno, EAGAIN);
  layer.closesocket(page);
}

}  // namespace

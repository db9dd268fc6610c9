// The ping and trace runs for a peer the lookup resolved to an IPv6
// address: the IPv4 run's probes, limits and end lines, with the IPv6
// header counted in, the hop limit set by its own option, no local address
// bound, and every address as the one that answered.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "net/echo_request.h"
#include "net/error_texts.h"
#include "net/runs/ping_run.h"
#include "net/runs/trace_run.h"
#include "tests/mock/fake_platform.h"

namespace probe {
namespace {

using namespace platform;
using Bytes = std::vector<uint8_t>;

// Gathers a run's output in one string, so a test can compare the whole text at once: append adds
// to it and setText replaces it.
class Box : public net::RunOutput {
 public:
  void append(const std::string& more) override { text += more; }
  void setText(const std::string& all) override { text = all; }
  void showProgress() override { ++shown; }
  std::string text;
  int shown = 0;
};

// None of these waits blocks or keeps time. A probe's time-out therefore comes from what a hook on
// the fake platform returns, and a test for ten-second waits ends at once.
class Waits : public net::WaitServices {
 public:
  HWND windowHandle() const override { return 1; }
  void armTimeLimit(int) override {}
  void disarmTimeLimit() override {}
  void waitForEvents() override {}
  void processPendingEvents() override {
    if (onEvents) onEvents();
  }
  std::function<void()> onEvents;
};

// A bad literal is reported with EXPECT, since gtest's ASSERT macros need a function that returns
// void. The test is then marked as failed but runs on with the address as it stands.
SockAddrInet ipv6(const char* text) {
  SockAddrInet a{};
  a.Ipv6.sin6_family = static_cast<int16_t>(AF_INET6_);
  EXPECT_EQ(inet_pton(AF_INET6_, text, a.Ipv6.sin6_addr), 1) << text;
  return a;
}
// The 16 bytes are copied into a vector, so that addresses compare by content with those the hooks
// record.
Bytes addressBytes(const char* text) {
  const SockAddrInet a = ipv6(text);
  return Bytes(a.Ipv6.sin6_addr, a.Ipv6.sin6_addr + 16);
}

// An ICMPv6 message as a raw ICMPv6 socket hands it over: no IPv6 header.
Bytes message(uint8_t type, size_t length) {
  // Everything but the type stays zero, identifier and checksum included. The tests still expect
  // such messages to count as answers, so type, length and source are all a scripted answer can
  // differ in. The length must be at least 1 for the write to m[0].
  Bytes m(length, 0);
  m[0] = type;
  return m;
}
// ICMPv6 numbers its messages differently from ICMPv4, where the same three are 3, 11 and 0. A 3
// means time exceeded here but unreachable there.
constexpr uint8_t kUnreachable6 = 1;
constexpr uint8_t kTimeExceeded6 = 3;
constexpr uint8_t kEchoReply6 = 129;
// A time-exceeded report quotes the 40-byte header and our 22-byte request.
constexpr size_t kReportLength = 8 + 40 + 22;

const char* const kPeer = "fd13:4::2";
// The router at hop n is kRouters[n - 1], and the peer sits behind the third, at hop 4. The texts
// are in the shortest IPv6 form because the expected lines repeat them letter for letter.
const char* const kRouters[] = {"fd13:1::2", "fd13:2::2", "fd13:3::2"};
const std::string kName = "v6.netlab.test";

class Ipv6Run : public ::testing::Test {
 protected:
  // Leaves the state as a finished lookup would: peer address, text and name filled in. OwnIP is
  // an IPv4 address on purpose of contrast with the peer, and the raw tests check that nothing is
  // bound.
  Ipv6Run() {
    state.CrLf = "\r\n";
    state.PeerSockAddr = ipv6(kPeer);
    state.PeerIP = kPeer;
    state.PeerName = kName;
    state.OwnIP = "192.168.7.2";
    // Each socket gets a number of its own, counting up from 600, so a test can tell the trace's
    // sending socket from its receiving one.
    fp.onSocket = [this](int32_t af, int32_t, int32_t) {
      families.push_back(af);
      return nextSocket++;
    };
    fp.onConnect6 = [this](SOCKET, const SockAddrIn6* to) {
      connected.emplace_back(to->sin6_addr, to->sin6_addr + 16);
      return 0;
    };
  }

  // Raw probe i is answered by answers[i] (an empty message: nothing);
  // every later probe by nothing.
  void scriptRaw(std::vector<std::pair<Bytes, const char*>> answers) {
    // The number of waits so far serves as the index of the probe, which holds as long as a run
    // waits once per probe. A test that scripts a second run must clear waitSeconds first. The
    // answers are captured by copy because the parameter is gone when the hook runs.
    fp.onSelect = [this, answers](SocketSet*, SocketSet*, SocketSet*, const TimeVal* t) {
      const size_t i = waitSeconds.size();
      waitSeconds.push_back(t->tv_sec);
      // Returning 0 is select's time-out. This has to come before the address is parsed, because
      // an entry written as {} carries a null address text.
      if (i >= answers.size() || answers[i].first.empty()) return 0;
      // The answer goes into both queues, so it is found whether the run reads with the source
      // address or without it.
      fp.recvFromQueue.push_back({answers[i].first, ipv6(answers[i].second)});
      fp.recvQueue.push_back(answers[i].first);
      return 1;
    };
  }

  // Members are built in the order declared: fp must precede layer, which is made from it, and run
  // comes after the four objects it is given.
  fake::FakePlatform fp;
  Platform layer = fp.platform();
  MainState state;
  Box box;
  Waits waits;
  net::ProbeContext run{state, layer, waits, box};
  std::vector<int32_t> families;
  std::vector<Bytes> connected;  // the address of each connect6
  std::vector<int32_t> waitSeconds;
  SOCKET nextSocket = 600;
};

// The 62 bytes are the 40 of the IPv6 header plus the 22 of the request.
std::string rawEcho(const std::string& answer) {
  return "\r\nSent: 62 bytes. Waiting for reply...." + answer;
}

// The socket delivers 22 bytes without a header, and the run must report 22 + 40 = 62. The third
// case has a silent first probe and an answered second one, showing that a time-out neither ends
// the run nor counts as received.
TEST_F(Ipv6Run, RawPingCountsTheIpv6Header) {
  const struct {
    const char* name;
    std::vector<std::pair<Bytes, const char*>> answers;
    std::string lines;
  } cases[] = {
      {"answering host",
       {{message(kEchoReply6, 22), kPeer},
        {message(kEchoReply6, 22), kPeer},
        {message(kEchoReply6, 22), kPeer},
        {message(kEchoReply6, 22), kPeer}},
       rawEcho("Received: 62 bytes") + rawEcho("Received: 62 bytes") +
           rawEcho("Received: 62 bytes") + rawEcho("Received: 62 bytes") +
           "\r\nEnd ping: 4 packets sent, 4 received"},
      {"silent host",
       {},
       rawEcho("Received: Time Out") + rawEcho("Received: Time Out") +
           rawEcho("Received: Time Out") + rawEcho("Received: Time Out") +
           "\r\nEnd ping: 4 packets sent, 0 received"},
      {"one answer",
       {{}, {message(kEchoReply6, 22), kPeer}},
       rawEcho("Received: Time Out") + rawEcho("Received: 62 bytes") +
           rawEcho("Received: Time Out") + rawEcho("Received: Time Out") +
           "\r\nEnd ping: 4 packets sent, 1 received"},
  };
  for (const auto& c : cases) {
    // The fixture lives through all the cases. Four waits left over from the first would make the
    // next script start at answers[4], past its end, and the third case would miss its answer.
    fp.calls.clear();
    families.clear();
    connected.clear();
    waitSeconds.clear();
    box.text.clear();
    scriptRaw(c.answers);
    EXPECT_TRUE(net::PingRawSocket(run)) << c.name;
    EXPECT_EQ(box.text, c.lines) << c.name;

    EXPECT_EQ(families, std::vector<int32_t>{AF_INET6_}) << c.name;
    const auto opened = fp.callsNamed("socket");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].a, SOCK_RAW_);
    EXPECT_EQ(opened[0].b, IPPROTO_ICMPV6_);
    EXPECT_EQ(fp.count("bind") + fp.count("bind6"), 0) << c.name;
    EXPECT_EQ(fp.count("connect"), 0) << c.name;
    // One connect serves all four sends, unlike the raw trace, which connects again for every
    // probe.
    EXPECT_EQ(connected, std::vector<Bytes>{addressBytes(kPeer)}) << c.name;
    const auto sends = fp.callsNamed("send");
    ASSERT_EQ(sends.size(), 4u);
    for (const auto& s : sends) {
      ASSERT_EQ(s.data.size(), 22u);
      EXPECT_EQ(s.data[0], 128);  // echo request
      EXPECT_EQ(s.data[1], 0);
    }
    EXPECT_EQ(waitSeconds, (std::vector<int32_t>{10, 10, 10, 10})) << c.name;
    EXPECT_TRUE(fp.openSockets.empty()) << c.name;
    // The closed socket must not stay in the set that the state carries on to the next run.
    EXPECT_EQ(state.ReadSet.count, 0) << c.name;
  }
}

TEST_F(Ipv6Run, RawPingFailuresShowTheErrorText) {
  // Replaces the fixture's hook. The error is set before the failure is returned, as the run asks
  // for it afterwards. The output is then the error text alone with no end line, and the socket
  // already opened is closed.
  fp.onConnect6 = [this](SOCKET, const SockAddrIn6*) {
    fp.lastError = 10051;
    return -1;
  };
  EXPECT_FALSE(net::PingRawSocket(run));
  EXPECT_EQ(box.text, "\r\n" + std::string(net::errorText(10051)));
  EXPECT_EQ(state.LastError, 10051);
  EXPECT_TRUE(fp.openSockets.empty());
}

// The 68 agrees with 40 bytes of IPv6 header, 8 of ICMPv6 header and the 20 bytes of data checked
// below.
std::string serviceEcho(const std::string& answer) {
  return "\r\nSent 68 bits to " + kName + "..." + answer;
}

TEST_F(Ipv6Run, ServicePingShowsEachEchoByItsStatus) {
  // The time-out row returns no reply and sets an error; the others return one reply and differ in
  // its status. The trip time appears for the success status and is left out for the failures,
  // although the hook sets it to 3 every time.
  const struct {
    uint32_t returned;
    uint32_t status;
    int32_t error;
    std::string line;
  } cases[] = {
      {1, IP_SUCCESS_, 0, "Receiving trip time = 3"},
      {0, IP_REQ_TIMED_OUT_, 11010, "Received: Time Out"},
      {1, IP_DEST_HOST_UNREACHABLE_, 0, "Received: Destination host unreachable"},
      {1, IP_TTL_EXPIRED_TRANSIT_, 0, "Received: TTL expired in transit"},
  };
  for (const auto& c : cases) {
    fp.calls.clear();
    box.text.clear();
    std::vector<Bytes> destinations;
    // The hook refers to c and destinations, which last for one turn of the loop, so each turn
    // installs a fresh one before its run.
    fp.onIcmp6SendEcho = [&](const SockAddrIn6* to, const IpOptionInformation* o,
                             Icmpv6EchoReply* r) -> uint32_t {
      destinations.emplace_back(to->sin6_addr, to->sin6_addr + 16);
      EXPECT_EQ(o->Ttl, 255);
      std::memcpy(r->Address.sin6_addr, to->sin6_addr, 16);
      r->Status = c.status;
      r->RoundTripTime = 3;
      if (c.returned == 0) fp.lastError = c.error;
      return c.returned;
    };
    net::PingEchoService(run);
    EXPECT_EQ(box.text, serviceEcho(c.line) + serviceEcho(c.line) + serviceEcho(c.line) +
                            serviceEcho(c.line) + "\r\nPing end. ")
        << c.line;
    EXPECT_EQ(fp.count("Icmp6CreateFile"), 1);
    EXPECT_EQ(fp.count("IcmpCreateFile"), 0);
    EXPECT_EQ(fp.count("IcmpSendEcho"), 0);
    // The IPv6 handle is closed with the same call as an IPv4 one; there is no separate close for
    // it.
    EXPECT_EQ(fp.count("IcmpCloseHandle"), 1);
    const auto request = net::BuildEchoRequest(8);
    const auto sent = fp.callsNamed("Icmp6SendEcho2");
    ASSERT_EQ(sent.size(), 4u);
    for (const auto& s : sent) {
      EXPECT_EQ(s.data, Bytes(request.begin(), request.begin() + 20));
      EXPECT_EQ(s.b, 10000);
    }
    EXPECT_EQ(destinations, std::vector<Bytes>(4, addressBytes(kPeer)));
  }
}

// The box is not cleared between the two runs, so the second error text must follow the first:
// both runs append. A handle that never opened must be neither used nor closed.
TEST_F(Ipv6Run, ServiceThatCannotOpenEndsWithTheError) {
  fp.onIcmp6CreateFile = [this] {
    fp.lastError = 10013;
    return kInvalidIcmpHandle;
  };
  net::PingEchoService(run);
  EXPECT_EQ(box.text, "\r\n" + std::string(net::errorText(10013)));
  net::TraceEchoService(run);
  EXPECT_EQ(box.text, "\r\n" + std::string(net::errorText(10013)) + "\r\n" +
                          std::string(net::errorText(10013)));
  EXPECT_EQ(fp.count("Icmp6SendEcho2"), 0);
  EXPECT_EQ(fp.count("IcmpCloseHandle"), 0);
}

std::string rawHop(int hop, const std::string& answer) {
  return "\r\n" + std::to_string(hop) + " hop sent. Waiting for reply...." + answer;
}

// The raw trace starts at hop limit 0, which is why the script begins with a silent entry. Routers
// answer limits 1 to 3, and the echo reply at 4 ends the run, so the count shown is the last hop
// limit and not the five probes sent.
TEST_F(Ipv6Run, RawTraceThreeRoutersAway) {
  scriptRaw({{},
             {message(kTimeExceeded6, kReportLength), kRouters[0]},
             {message(kTimeExceeded6, kReportLength), kRouters[1]},
             {message(kTimeExceeded6, kReportLength), kRouters[2]},
             {message(kEchoReply6, 22), kPeer}});
  net::TraceRawSocket(run);
  EXPECT_EQ(box.text,
            rawHop(0, "Received Time Out") + rawHop(1, "Received from: fd13:1::2") +
                rawHop(2, "Received from: fd13:2::2") + rawHop(3, "Received from: fd13:3::2") +
                rawHop(4, "Received from: fd13:4::2") + "\r\nTrace route end: 4 hops found.");

  EXPECT_EQ(families, (std::vector<int32_t>{AF_INET6_, AF_INET6_}));
  const auto opened = fp.callsNamed("socket");
  ASSERT_EQ(opened.size(), 2u);
  // The order of opening tells the two sockets apart: the first sends, the second receives.
  const SOCKET sending = opened[0].socket, receiving = opened[1].socket;
  for (const auto& o : opened) EXPECT_EQ(o.b, IPPROTO_ICMPV6_);
  const auto options = fp.callsNamed("setsockopt");
  ASSERT_EQ(options.size(), 10u);
  // Each probe sets two options, first on the receiving socket and then on the sending one, so
  // probe n owns entries 2n and 2n + 1. Five probes make the ten calls.
  for (int hop = 0; hop < 5; ++hop) {
    const auto& reuse = options[2 * hop];
    const auto& hops = options[2 * hop + 1];
    EXPECT_EQ(reuse.socket, receiving);
    EXPECT_EQ(reuse.a, SOL_SOCKET_);
    EXPECT_EQ(reuse.b, SO_REUSEADDR_);
    EXPECT_EQ(reuse.value, hop);
    EXPECT_EQ(hops.socket, sending);
    EXPECT_EQ(hops.a, IPPROTO_IPV6_);
    EXPECT_EQ(hops.b, IPV6_UNICAST_HOPS_);
    EXPECT_EQ(hops.value, hop);
  }
  EXPECT_EQ(fp.count("bind") + fp.count("bind6"), 0);
  const auto connects = fp.callsNamed("connect6");
  ASSERT_EQ(connects.size(), 5u);
  for (const auto& c : connects) EXPECT_EQ(c.socket, sending);
  EXPECT_EQ(connected, std::vector<Bytes>(5, addressBytes(kPeer)));
  for (const auto& r : fp.callsNamed("recvfrom")) EXPECT_EQ(r.socket, receiving);
  for (const auto& s : fp.callsNamed("send")) {
    EXPECT_EQ(s.socket, sending);
    EXPECT_EQ(s.data.at(0), 128);
  }
  // The probe with hop limit 0 gets a wait of one second; the later ones get ten.
  EXPECT_EQ(waitSeconds, (std::vector<int32_t>{1, 10, 10, 10, 10}));
  EXPECT_TRUE(fp.openSockets.empty());
  EXPECT_EQ(state.ReadSet.count, 0);
}

TEST_F(Ipv6Run, RawTraceEndsLikeTheIpv4Run) {
  // Probes count from hop limit 0: an end at hop 3 takes 4 sends, and giving up after hop 25 takes
  // 26. Just the tail of the text is compared, since the lines before it are covered by the test
  // above.
  const struct {
    const char* name;
    std::vector<std::pair<Bytes, const char*>> answers;
    size_t probes;
    std::string lastLines;
  } cases[] = {
      {"unreachable report at hop 3",
       {{},
        {message(kTimeExceeded6, kReportLength), kRouters[0]},
        {message(kTimeExceeded6, kReportLength), kRouters[1]},
        {message(kUnreachable6, kReportLength), kRouters[2]}},
       4,
       rawHop(3, "Received from: fd13:3::2") +
           "\r\nDestination unreachable.\r\nTrace route end: 3 hops found."},
      {"nothing answers",
       {},
       26,
       rawHop(25, "Received Time Out") + "\r\nMore then 25 hops. Giving up!"},
      // A report as long as the destination's reply passes for it, as in IPv4.
      {"report of the reply's length",
       {{}, {message(kTimeExceeded6, 22), kRouters[0]}},
       2,
       rawHop(1, "Received from: fd13:1::2") + "\r\nTrace route end: 1 hops found."},
  };
  for (const auto& c : cases) {
    fp.calls.clear();
    waitSeconds.clear();
    box.text.clear();
    scriptRaw(c.answers);
    net::TraceRawSocket(run);
    EXPECT_EQ(fp.count("send"), static_cast<int>(c.probes)) << c.name;
    // Stops the test if the text is too short. The subtraction below is unsigned and would wrap
    // round, and substr throws for a start past the end.
    ASSERT_GE(box.text.size(), c.lastLines.size()) << c.name;
    EXPECT_EQ(box.text.substr(box.text.size() - c.lastLines.size()), c.lastLines) << c.name;
    EXPECT_TRUE(fp.openSockets.empty()) << c.name;
  }
}

TEST_F(Ipv6Run, RawTraceFailedReadNamesTheLastSource) {
  // Every wait reports something to read, so each probe leads to one read and the outcome rests
  // with the read hook.
  fp.onSelect = [](SocketSet*, SocketSet*, SocketSet*, const TimeVal*) { return 1; };
  int reads = 0;
  fp.onRecvFrom = [&](SOCKET, void* buf, int32_t, SockAddrInet* from, int32_t*) -> int32_t {
    // Odd reads fail and leave the source untouched. Read 1 fails before any source is known, so
    // hop 0 shows "::". Read 2 comes from the first router, read 3 fails and shows that router
    // again, and read 4 is the peer's echo reply, which ends the trace at hop 3.
    if (++reads % 2 == 1) {
      fp.lastError = 10054;
      return -1;
    }
    const Bytes m = message(reads == 4 ? kEchoReply6 : kTimeExceeded6, reads == 4 ? 22 : 70);
    std::memcpy(buf, m.data(), m.size());
    *from = ipv6(reads == 4 ? kPeer : kRouters[0]);
    return static_cast<int32_t>(m.size());
  };
  net::TraceRawSocket(run);
  EXPECT_EQ(box.text, rawHop(0, "Received from: ::") + rawHop(1, "Received from: fd13:1::2") +
                          rawHop(2, "Received from: fd13:1::2") +
                          rawHop(3, "Received from: fd13:4::2") +
                          "\r\nTrace route end: 3 hops found.");
}

std::string serviceHop(int hop, const std::string& from, int rtt) {
  return "\r\n" + std::to_string(hop) + " hop sent. Waiting for reply....Received from: " + from +
         "\r\nTrip time = " + std::to_string(rtt);
}
// A hop without an answer has no trip time line.
std::string silentHop(int hop) {
  return "\r\n" + std::to_string(hop) + " hop sent. Waiting for reply....Received Time Out";
}

// Routers report the hop limit exceeded; the destination's reply is the
// one answer with a success status, the twin of the IPv4 reply's TTL.
TEST_F(Ipv6Run, ServiceTrace) {
  const struct {
    const char* name;
    // Fills in the reply for one hop limit. The count returned is preset to 1, so an answer
    // function touches it only to report silence with 0.
    std::function<void(int ttl, Icmpv6EchoReply* r, uint32_t* returned)> answer;
    std::string text;
  } cases[] = {
      {"three routers away",
       [](int ttl, Icmpv6EchoReply* r, uint32_t*) {
         // Hop limits 1 to 3 pick kRouters[0] to kRouters[2], and 4 picks the peer. The trip time
         // equals the hop limit, so a time shown at the wrong hop would be noticed.
         const SockAddrInet from = ipv6(ttl < 4 ? kRouters[ttl - 1] : kPeer);
         std::memcpy(r->Address.sin6_addr, from.Ipv6.sin6_addr, 16);
         r->Status = ttl < 4 ? IP_TTL_EXPIRED_TRANSIT_ : IP_SUCCESS_;
         r->RoundTripTime = static_cast<uint32_t>(ttl);
       },
       serviceHop(1, "fd13:1::2", 1) + serviceHop(2, "fd13:2::2", 2) +
           serviceHop(3, "fd13:3::2", 3) + serviceHop(4, "fd13:4::2", 4) +
           "\r\nTrace route end. Found hops:  = 4"},
      {"silent routers",
       [this](int ttl, Icmpv6EchoReply* r, uint32_t* returned) {
         if (ttl < 3) {
           r->Status = IP_REQ_TIMED_OUT_;
           fp.lastError = 11010;
           *returned = 0;
           return;
         }
         const SockAddrInet from = ipv6(kPeer);
         std::memcpy(r->Address.sin6_addr, from.Ipv6.sin6_addr, 16);
         r->RoundTripTime = 2;
       },
       silentHop(1) + silentHop(2) + serviceHop(3, "fd13:4::2", 2) +
           "\r\nTrace route end. Found hops:  = 3"},
      {"unreachable at hop 2",
       [](int ttl, Icmpv6EchoReply* r, uint32_t*) {
         // The index stays inside the three routers because the unreachable status ends this trace
         // at hop 2.
         const SockAddrInet from = ipv6(kRouters[ttl - 1]);
         std::memcpy(r->Address.sin6_addr, from.Ipv6.sin6_addr, 16);
         r->Status = ttl < 2 ? IP_TTL_EXPIRED_TRANSIT_ : IP_DEST_HOST_UNREACHABLE_;
         r->RoundTripTime = 1;
       },
       serviceHop(1, "fd13:1::2", 1) + serviceHop(2, "fd13:2::2", 1) +
           "\r\nDestination unreachable.\r\nTrace route end. Found hops:  = 2"},
  };
  for (const auto& c : cases) {
    fp.calls.clear();
    box.text.clear();
    std::vector<int> ttls;
    fp.onIcmp6SendEcho = [&](const SockAddrIn6*, const IpOptionInformation* o, Icmpv6EchoReply* r) {
      ttls.push_back(o->Ttl);
      uint32_t returned = 1;
      c.answer(o->Ttl, r, &returned);
      return returned;
    };
    net::TraceEchoService(run);
    EXPECT_EQ(box.text, c.text) << c.name;
    // The service trace counts its hop limits from 1, where the raw trace starts at 0.
    for (size_t i = 0; i < ttls.size(); ++i) EXPECT_EQ(ttls[i], static_cast<int>(i + 1));
    EXPECT_EQ(fp.count("IcmpCloseHandle"), 1) << c.name;
    EXPECT_EQ(fp.count("IcmpSendEcho"), 0) << c.name;
  }
}

TEST_F(Ipv6Run, ServiceTraceToASilentDestinationRuns26Probes) {
  fp.onIcmp6SendEcho = [this](const SockAddrIn6*, const IpOptionInformation*,
                              Icmpv6EchoReply* r) -> uint32_t {
    r->Status = IP_REQ_TIMED_OUT_;
    fp.lastError = 11010;
    return 0;
  };
  net::TraceEchoService(run);
  std::string expected;
  // Both traces give up after 26 probes, but these are hops 1 to 26 and the raw trace's are 0 to
  // 25. Here the usual end line follows, without the raw run's giving-up message.
  for (int hop = 1; hop <= 26; ++hop) expected += silentHop(hop);
  EXPECT_EQ(box.text, expected + "\r\nTrace route end. Found hops:  = 26");
}

}  // namespace
}  // namespace probe

/*
 * Plays the routers and the destination to the trace page through handlers set on a fake platform,
 * then checks the text shown, the calls made and what is left open. A run is started by trace(),
 * which fills in the host, picks raw sockets or the echo service and clicks the button; the run is
 * over when it returns. For raw probes the select handler chooses the answer and leaves it in
 * pendingRead, from which the recv handler builds the datagram. The select handler counts probes
 * by the waits recorded so far, so a test with several runs clears them in between.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <array>

#include "net/echo_request.h"
#include "net/error_texts.h"
#include "tests/app/pages/page_fixture.h"

namespace probe {
namespace {

using platform::IcmpEchoReply;
using platform::IpOptionInformation;
using platform::SockAddrIn;
using platform::SOCKET;
using platform::SocketSet;
using platform::TimeVal;
using Address = std::array<uint8_t, 4>;

// These two lines open the output of a run, so in lines(text()) the first probe's line has index
// 2.
const std::string kHeader = "Contacting host: 10.0.0.9\r\nHost Name: target.example";
const Address kDest{10, 0, 0, 9};
const Address kRouters[] = {{10, 0, 1, 1}, {10, 0, 2, 1}, {10, 0, 3, 1}};

// Gives the line without a leading break, so callers join lines with "\r\n" themselves; serviceHop
// and silentHop bring their own.
std::string hopLine(int hop, const std::string& answer) {
  return std::to_string(hop) + " hop sent. Waiting for reply...." + answer;
}

// What one raw probe gets back: nothing, a datagram, or a failed read.
struct Answer {
  // None makes the select handler report a time-out, so nothing is read. The other two make it
  // report a readable socket, and ReadFails then lets the read itself fail.
  enum Kind { None, Datagram, ReadFails } kind = None;
  size_t length = 0;
  Address from{};
  // Left at 0, the type does not end a run, so the datagram's length decides: 42 bytes end it and
  // 70 do not.
  uint8_t icmpType = 0;  // at the end of the IPv4 header
  // Counted in 32-bit words as in the IPv4 header: 5 means 20 bytes, 6 means 24 with options.
  uint8_t headerWords = 5;
};
Answer none() { return {}; }
Answer reply(size_t length, Address from) { return {Answer::Datagram, length, from}; }
Answer readFails() { return {Answer::ReadFails}; }

// Holds the script's shared state: waits gets one entry per select call, reads one per recv call,
// and pendingRead carries an answer from the one to the other.
class TracePageTest : public PageTest {
 protected:
  // Check1 decides the way the run goes: set, it uses the echo service and opens no socket; clear,
  // it uses two raw sockets.
  void trace(const std::string& host = "target", bool service = false) {
    find<QLineEdit>("TraceCmd")->setText(QString::fromStdString(host));
    find<QCheckBox>("Check1")->setChecked(service);
    button("GoTrace")->click();
  }
  std::string text() { return box("TraceText"); }
  std::string caption() { return button("ClrTrace")->text().toStdString(); }

  // Probe i gets answers[i]; later probes get nothing. Records each wait.
  void scriptProbes(std::vector<Answer> answers) {
    // The answers are copied into the handler because it outlives this call. The probe's number is
    // the count of waits before it, so stale entries in waits would shift the script.
    fp.onSelect = [this, answers](SocketSet* r, SocketSet*, SocketSet*, const TimeVal* t) {
      const size_t i = waits.size();
      // The handle is read when the set holds one; -1 marks an empty set.
      waits.push_back({t->tv_sec, r->count > 0 ? r->handles[0] : -1, r->count});
      const Answer a = i < answers.size() ? answers[i] : Answer{};
      if (a.kind == Answer::None) return 0;
      // Must be stored before returning 1, since the read that follows takes its datagram from
      // here.
      pendingRead = a;
      return 1;
    };
    fp.onRecv = [this](SOCKET s, void* buf, int32_t len) -> int32_t {
      reads.push_back(s);
      if (pendingRead.kind != Answer::Datagram) {
        fp.lastError = 10054;
        return -1;
      }
      auto d = datagram(pendingRead.length, pendingRead.from);
      // The high half of the byte is IP version 4 and the low half the header length, so 5 words
      // give 0x45 and 6 give 0x46.
      d[0] = static_cast<uint8_t>(0x40 | pendingRead.headerWords);
      // The ICMP type is the first byte after the IP header: offset 20 for 5 words, 24 for 6.
      d[pendingRead.headerWords * 4u] = pendingRead.icmpType;
      // Keeps the copy within the caller's buffer; the length returned is the one actually copied.
      const int32_t n = std::min<int32_t>(len, static_cast<int32_t>(d.size()));
      std::memcpy(buf, d.data(), n);
      return n;
    };
  }

  // The sending socket is the first one opened, the receiving one the second.
  SOCKET sendingSocket() { return fp.callsNamed("socket").at(0).socket; }
  SOCKET receivingSocket() { return fp.callsNamed("socket").at(1).socket; }

  // One select call as the page made it. In a raw run its index in waits equals the probe's time
  // to live.
  struct Wait {
    int32_t seconds;
    SOCKET first;
    int16_t count;
  };
  std::vector<Wait> waits;
  std::vector<SOCKET> reads;
  Answer pendingRead;
};

// Follows a complete raw run call by call: which socket each call uses, in what order, with what
// values, and that nothing stays open.
TEST_F(TracePageTest, RawTraceThreeRoutersAway) {
  // Hop 0 (time to live 0) gets nothing; the routers answer with
  // time-exceeded reports, longer than the 42-byte echo reply.
  scriptProbes({none(), reply(70, kRouters[0]), reply(70, kRouters[1]), reply(70, kRouters[2]),
                reply(42, kDest)});
  // The addresses are copied out in the handlers, so the checks after the run do not depend on the
  // page's own structures still being there.
  std::vector<SockAddrIn> binds, connects;
  fp.onBind = [&](SOCKET, const SockAddrIn* a) {
    binds.push_back(*a);
    return 0;
  };
  fp.onConnect = [&](SOCKET, const SockAddrIn* a) {
    connects.push_back(*a);
    return 0;
  };

  // The blanks around the name must make no difference to the lookup or the output.
  trace(" target ");

  EXPECT_EQ(text(), kHeader + "\r\n" + hopLine(0, "Received Time Out") + "\r\n" +
                        hopLine(1, "Received from: 10.0.1.1") + "\r\n" +
                        hopLine(2, "Received from: 10.0.2.1") + "\r\n" +
                        hopLine(3, "Received from: 10.0.3.1") + "\r\n" +
                        hopLine(4, "Received from: 10.0.0.9") +
                        "\r\nTrace route end: 4 hops found.");
  EXPECT_EQ(caption(), "Clear");

  const SOCKET sending = sendingSocket(), receiving = receivingSocket();
  EXPECT_NE(sending, receiving);
  // Per probe: reuse option on the receiving socket, then the time to live on
  // the sending one, both valued with the hop counter.
  const auto options = fp.callsNamed("setsockopt");
  // Five probes with two options each make 10. The pair for a hop sits at 2 * hop and 2 * hop + 1,
  // so hop 3 has entries 6 and 7.
  ASSERT_EQ(options.size(), 10u);
  for (int hop = 0; hop < 5; ++hop) {
    const auto& reuse = options[2 * hop];
    const auto& ttl = options[2 * hop + 1];
    EXPECT_EQ(reuse.socket, receiving);
    EXPECT_EQ(reuse.a, platform::SOL_SOCKET_);
    EXPECT_EQ(reuse.b, platform::SO_REUSEADDR_);
    EXPECT_EQ(reuse.value, hop);
    EXPECT_EQ(ttl.socket, sending);
    EXPECT_EQ(ttl.a, platform::IPPROTO_IP_);
    EXPECT_EQ(ttl.b, platform::IP_TTL_);
    EXPECT_EQ(ttl.value, hop);
  }
  ASSERT_EQ(waits.size(), 5u);
  // The probe with time to live 0 is given one second, the later ones ten.
  EXPECT_EQ(waits[0].seconds, 1);
  for (size_t i = 1; i < waits.size(); ++i) EXPECT_EQ(waits[i].seconds, 10);
  for (const auto& w : waits) {
    EXPECT_EQ(w.count, 1);
    EXPECT_EQ(w.first, receiving);
  }
  for (SOCKET s : reads) EXPECT_EQ(s, receiving);
  for (const auto& s : fp.callsNamed("send")) EXPECT_EQ(s.socket, sending);
  for (const auto& c : fp.callsNamed("connect")) EXPECT_EQ(c.socket, sending);
  // Five probes make ten binds but five connects. Index 0 of an address is its first octet and
  // index 3 its last, here the 9 of 10.0.0.9.
  ASSERT_EQ(binds.size(), 10u);
  for (const auto& b : binds) EXPECT_EQ(b.sin_addr[0], 192);
  ASSERT_EQ(connects.size(), 5u);
  EXPECT_EQ(connects[0].sin_addr[3], 9);

  // A raw probe carries the whole request, unchanged from hop to hop; the service run further down
  // sends its first 20 bytes.
  const auto request = net::BuildEchoRequest(8);
  for (const auto& s : fp.callsNamed("send"))
    EXPECT_EQ(s.data, std::vector<uint8_t>(request.begin(), request.end()));
  EXPECT_TRUE(fp.openSockets.empty());
  EXPECT_EQ(fp.count("closesocket"), 2);
  EXPECT_EQ(state().ReadSet.count, 0);
  EXPECT_FALSE(window().runUnderway());
}

// Times to live 0 to 25 make 26 probes. In the second case 25 router reports answer 0 to 24 and
// the destination answers 25, yet the run still ends with the giving-up line, not with a hop
// count.
TEST_F(TracePageTest, RawTraceGivesUpAfter26Probes) {
  const struct {
    const char* name;
    std::vector<Answer> answers;
  } cases[] = {
      {"nothing answers", {}},
      // The hop counter is 26 once the probe with time to live 25 is done.
      {"destination 25 hops away",
       [] {
         std::vector<Answer> a(25, reply(70, kRouters[0]));
         a.push_back(reply(42, kDest));
         return a;
       }()},
  };
  for (const auto& c : cases) {
    // Both are reset because the second case counts calls afresh and its script must start again
    // at answer 0.
    fp.calls.clear();
    waits.clear();
    scriptProbes(c.answers);
    trace();
    const auto l = lines(text());
    // Two header lines, 26 probe lines and the closing line.
    ASSERT_EQ(l.size(), 2u + 26u + 1u) << c.name;
    // Searching backwards from position 0 tests for a prefix, so the rest of the line, which
    // differs between the cases, is not compared.
    for (int hop = 0; hop < 26; ++hop)
      EXPECT_EQ(l[2 + hop].rfind(std::to_string(hop) + " hop sent.", 0), 0u);
    EXPECT_EQ(l.back(), "More then 25 hops. Giving up!") << c.name;
    EXPECT_EQ(fp.count("send"), 26) << c.name;
    EXPECT_EQ(fp.callsNamed("setsockopt").back().value, 25) << c.name;
    EXPECT_TRUE(fp.openSockets.empty()) << c.name;
    EXPECT_EQ(state().ReadSet.count, 0) << c.name;
    EXPECT_EQ(caption(), "Clear") << c.name;
  }
}

TEST_F(TracePageTest, FailedReadShowsTheLastSourceAndGoesOn) {
  scriptProbes({readFails(), reply(70, kRouters[0]), readFails(), reply(42, kDest)});
  trace();
  const auto l = lines(text());
  ASSERT_EQ(l.size(), 7u);
  EXPECT_EQ(l[2], hopLine(0, "Received from: 0.0.0.0"));
  EXPECT_EQ(l[3], hopLine(1, "Received from: 10.0.1.1"));
  EXPECT_EQ(l[4], hopLine(2, "Received from: 10.0.1.1"));
  EXPECT_EQ(l[5], hopLine(3, "Received from: 10.0.0.9"));
  EXPECT_EQ(l[6], "Trace route end: 3 hops found.");
}

// The 42 bytes come from a router, not from the destination, and still end the run: length counts
// here, not the sender.
TEST_F(TracePageTest, AnyDatagramOfTheReplyLengthEndsTheRun) {
  scriptProbes({none(), reply(42, kRouters[0])});
  trace();
  EXPECT_EQ(lines(text()).back(), "Trace route end: 1 hops found.");
}

// A destination-unreachable report ends the route at the probe it answers;
// a time-exceeded report of the same length does not.
TEST_F(TracePageTest, UnreachableReportEndsTheRunAtItsHop) {
  const struct {
    const char* name;
    uint8_t type;
    uint8_t headerWords;
    bool ends;
  } cases[] = {{"unreachable", 3, 5, true},
               {"unreachable after header options", 3, 6, true},
               {"time exceeded", 11, 5, false}};
  for (const auto& c : cases) {
    fp.calls.clear();
    waits.clear();
    // This report answers probe 3. At 70 bytes it cannot end the run by its length, so the type
    // has to decide. With 6 header words the type lies at byte 24, which a page fixed on byte 20
    // would miss.
    Answer report = reply(70, kRouters[2]);
    report.icmpType = c.type;
    report.headerWords = c.headerWords;
    scriptProbes(
        {none(), reply(70, kRouters[0]), reply(70, kRouters[1]), report, reply(42, kDest)});
    trace();
    const std::string start = kHeader + "\r\n" + hopLine(0, "Received Time Out") + "\r\n" +
                              hopLine(1, "Received from: 10.0.1.1") + "\r\n" +
                              hopLine(2, "Received from: 10.0.2.1") + "\r\n" +
                              hopLine(3, "Received from: 10.0.3.1");
    if (c.ends)
      EXPECT_EQ(text(), start + "\r\nDestination unreachable.\r\nTrace route end: 3 hops found.")
          << c.name;
    else
      EXPECT_EQ(text(), start + "\r\n" + hopLine(4, "Received from: 10.0.0.9") +
                            "\r\nTrace route end: 4 hops found.")
          << c.name;
    // Ending at the report means probes 0 to 3, four sends; otherwise the destination's answer to
    // probe 4 makes it five.
    EXPECT_EQ(fp.count("send"), c.ends ? 4 : 5) << c.name;
    EXPECT_TRUE(fp.openSockets.empty()) << c.name;
    EXPECT_EQ(state().ReadSet.count, 0) << c.name;
    EXPECT_EQ(caption(), "Clear") << c.name;
  }
}

TEST_F(TracePageTest, StopDuringHopFiveEndsAfterThatProbe) {
  scriptProbes({});
  // The scripted handler is kept aside because the wrapper replaces it; calling fp.onSelect from
  // inside the wrapper would call the wrapper again.
  auto scripted = fp.onSelect;
  fp.onSelect = [&, scripted](SocketSet* r, SocketSet* w, SocketSet* e, const TimeVal* t) {
    // Tested before the scripted handler records the current wait, so a size of 5 means that hops
    // 0 to 4 are done and hop 5 is waiting.
    if (waits.size() == 5) clickLater("ClrTrace");
    return scripted(r, w, e, t);
  };
  trace();
  const auto l = lines(text());
  // Two header lines, probes 0 to 5 and the end line: the probe under way still gets its own line,
  // and no further one is sent.
  ASSERT_EQ(l.size(), 2u + 6u + 1u);
  EXPECT_EQ(l[7], hopLine(5, "Received Time Out"));
  EXPECT_EQ(l[8], "Trace route end: 5 hops found.");
  EXPECT_EQ(caption(), "Clear");
  EXPECT_EQ(state().TraceStop, -1);
  EXPECT_TRUE(fp.openSockets.empty());
  EXPECT_EQ(state().ReadSet.count, 0);
}

// Failures of the raw run: the message alone is appended, every socket the
// run opened is closed, the read set is left empty and no end line follows.
struct RawFailure {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture and work through the
  // platform they are handed.
  void (*setup)(fake::FakePlatform&);
  std::string message;
  // Probes completed before the failure; the failing probe leaves no line of its own.
  int probeLinesBefore;
  // Equals the number of sockets that were really opened, as a refused one has nothing to close.
  int socketsClosed;
};
// GoogleTest finds this by argument type and prints the case's name in place of the object's raw
// bytes.
void PrintTo(const RawFailure& c, std::ostream* os) { *os << c.name; }

class TraceRawFailure : public TracePageTest, public ::testing::WithParamInterface<RawFailure> {};

// No answers are scripted here, so every probe finished before the failure is expected to read as
// a time-out.
TEST_P(TraceRawFailure, AppendsTheMessageAndClosesEverySocket) {
  const RawFailure& c = GetParam();
  c.setup(fp);
  trace();
  std::string expected = kHeader;
  for (int hop = 0; hop < c.probeLinesBefore; ++hop)
    expected += "\r\n" + hopLine(hop, "Received Time Out");
  expected += "\r\n" + c.message;
  EXPECT_EQ(text(), expected);
  EXPECT_EQ(fp.count("closesocket"), c.socketsClosed);
  EXPECT_TRUE(fp.openSockets.empty());
  EXPECT_EQ(state().ReadSet.count, 0);
  EXPECT_EQ(caption(), "Clear");
  EXPECT_FALSE(window().runUnderway());
}

// Builds a setup that refuses one socket call, counted from 1, and numbers the others from 300.
// With which = 2 the first call gets 300 and the second fails. The counters live inside the
// handler, hence mutable.
auto failSocket(int which, int32_t error) {
  return [which, error](fake::FakePlatform& f) {
    f.onSocket = [&f, which, error, n = 0, next = 300](int32_t, int32_t, int32_t) mutable {
      if (++n == which) {
        f.lastError = error;
        return platform::INVALID_SOCKET;
      }
      return next++;
    };
  };
}

// The counts show that the second socket is requested even when the first is refused:
// SendingSocketRefused still expects one socket to be closed.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceRawFailure,
    ::testing::Values(
        RawFailure{"SendingSocketRefused", [](fake::FakePlatform& f) { failSocket(1, 10013)(f); },
                   std::string(net::errorText(10013)), 0, 1},
        RawFailure{"BothSocketsRefused",
                   [](fake::FakePlatform& f) {
                     f.onSocket = [&f](int32_t, int32_t, int32_t) {
                       // The two refusals differ in code so that the expected message tells them
                       // apart: the first one, 10013, is reported.
                       f.lastError = f.count("socket") == 0 ? 10013 : 10024;
                       return platform::INVALID_SOCKET;
                     };
                   },
                   std::string(net::errorText(10013)), 0, 0},
        RawFailure{"ReceivingSocketRefused", [](fake::FakePlatform& f) { failSocket(2, 10024)(f); },
                   std::string(net::errorText(10024)), 0, 1},
        RawFailure{"TimeToLiveRefusedWithoutCode",
                   [](fake::FakePlatform& f) {
                     f.onSetsockopt = [&f](SOCKET, int32_t level, int32_t, int32_t) {
                       // With no error code to look up, the page is expected to show its fixed
                       // text instead.
                       f.lastError = 0;
                       return level == platform::IPPROTO_IP_ ? -1 : 0;
                     };
                   },
                   "Option not supported", 0, 2},
        RawFailure{"TimeToLiveRefusedOnHopThree",
                   [](fake::FakePlatform& f) {
                     f.onSetsockopt = [&f](SOCKET, int32_t level, int32_t, int32_t value) {
                       // The option's value is the hop counter, so hops 0, 1 and 2 pass and 3 is
                       // the first refused, after three probe lines. The reuse option is let
                       // through by its level.
                       if (level != platform::IPPROTO_IP_ || value < 3) return 0;
                       f.lastError = 10022;
                       return -1;
                     };
                   },
                   std::string(net::errorText(10022)), 3, 2},
        RawFailure{"ConnectFails",
                   [](fake::FakePlatform& f) {
                     f.onConnect = [&f](SOCKET, const SockAddrIn*) {
                       f.lastError = 10051;
                       return -1;
                     };
                   },
                   std::string(net::errorText(10051)), 0, 2},
        RawFailure{"SendFailsOnHopTwo",
                   [](fake::FakePlatform& f) {
                     f.onSend = [&f, n = 0](SOCKET, const void*, int32_t len) mutable {
                       // Returning len reports everything as sent. The third send belongs to hop
                       // 2, so two probe lines come before the message.
                       if (++n < 3) return len;
                       f.lastError = 10065;
                       return -1;
                     };
                   },
                   std::string(net::errorText(10065)), 2, 2}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(TracePageTest, ReuseOptionAndBindFailuresAreIgnored) {
  fp.onSetsockopt = [this](SOCKET, int32_t level, int32_t, int32_t) {
    fp.lastError = 10042;
    // The level tells the two options apart: the reuse option fails while the time to live is
    // accepted, since a refusal of that one would end the run.
    return level == platform::SOL_SOCKET_ ? -1 : 0;
  };
  fp.onBind = [](SOCKET, const SockAddrIn*) { return -1; };
  scriptProbes({none(), reply(42, kDest)});
  trace();
  EXPECT_EQ(lines(text()).back(), "Trace route end: 1 hops found.");
}

// The echo service: one probe per time to live from 1, read from the first
// reply record; the destination's answer carries a time to live.
class ServiceTrace : public TracePageTest {
 protected:
  // Probes with a time to live of destinationHop or more reach the destination; smaller ones meet
  // a router, or a time-out if routersSilent is set.
  void scriptService(int destinationHop, bool routersSilent) {
    fp.onIcmpSendEcho = [=, this](uint32_t, const IpOptionInformation* o,
                                  IcmpEchoReply* r) -> uint32_t {
      ttls.push_back(o->Ttl);
      // Reads the newest record, so this depends on the platform noting the call before it runs
      // the handler.
      timeouts.push_back(static_cast<uint32_t>(fp.calls.back().b));
      if (o->Ttl >= destinationHop) {
        std::copy(kDest.begin(), kDest.end(), r->Address);
        r->RoundTripTime = 3;
        r->Options.Ttl = 64;
        return 1;
      }
      if (routersSilent) {
        r->Status = platform::IP_REQ_TIMED_OUT_;
        fp.lastError = static_cast<int32_t>(platform::IP_REQ_TIMED_OUT_);
        // Zero means no reply came; the time-out code is placed both in the record and in the last
        // error.
        return 0;
      }
      // Times to live 1, 2 and 3 pick routers 0, 1 and 2, and 4 would start over at 0.
      const Address& from = kRouters[(o->Ttl - 1) % 3];
      std::copy(from.begin(), from.end(), r->Address);
      r->Status = platform::IP_TTL_EXPIRED_TRANSIT_;
      // Using the time to live as the trip time ties each router's line to its own probe.
      r->RoundTripTime = o->Ttl;
      r->Options.Ttl = 0;
      return 1;
    };
  }
  std::vector<int> ttls;
  std::vector<uint32_t> timeouts;
};

std::string serviceHop(int hop, const std::string& from, int rtt) {
  return "\r\n" + std::to_string(hop) + " hop sent. Waiting for reply....Received from: " + from +
         "\r\nTrip time = " + std::to_string(rtt);
}

// Unlike the raw run this one starts at time to live 1, so a destination at 4 takes four probes.
// One handle serves them all and is closed once.
TEST_F(ServiceTrace, ThreeRoutersAway) {
  scriptService(4, false);
  trace("target", true);
  EXPECT_EQ(text(), kHeader + serviceHop(1, "10.0.1.1", 1) + serviceHop(2, "10.0.2.1", 2) +
                        serviceHop(3, "10.0.3.1", 3) + serviceHop(4, "10.0.0.9", 3) +
                        "\r\nTrace route end. Found hops:  = 4");
  EXPECT_EQ(ttls, (std::vector<int>{1, 2, 3, 4}));
  for (uint32_t t : timeouts) EXPECT_EQ(t, 10000u);
  const auto request = net::BuildEchoRequest(8);
  for (const auto& c : fp.callsNamed("IcmpSendEcho"))
    EXPECT_EQ(c.data, std::vector<uint8_t>(request.begin(), request.begin() + 20));
  EXPECT_EQ(fp.count("IcmpCreateFile"), 1);
  EXPECT_EQ(fp.count("IcmpCloseHandle"), 1);
  EXPECT_EQ(fp.count("socket"), 0);
  EXPECT_EQ(caption(), "Clear");
  EXPECT_FALSE(window().runUnderway());
}

// The text for a probe that timed out, which has no trip time line.
std::string silentHop(int hop) {
  return "\r\n" + std::to_string(hop) + " hop sent. Waiting for reply....Received Time Out";
}

TEST_F(ServiceTrace, SilentRoutersTimeOutWithoutATripTime) {
  scriptService(3, true);
  trace("target", true);
  EXPECT_EQ(text(), kHeader + silentHop(1) + silentHop(2) + serviceHop(3, "10.0.0.9", 3) +
                        "\r\nTrace route end. Found hops:  = 3");
}

// A destination at 1000 stays out of reach. The run stops after times to live 1 to 26 and closes
// with the ordinary end line, not with the raw run's giving-up text.
TEST_F(ServiceTrace, NoAnswerRuns26Probes) {
  scriptService(1000, true);
  trace("target", true);
  const auto l = lines(text());
  ASSERT_EQ(l.size(), 2u + 26u + 1u);
  // lines() has already split at the breaks, so the leading "\r\n" is cut off before comparing.
  EXPECT_EQ(l[2 + 25], silentHop(26).substr(2));
  EXPECT_EQ(l.back(), "Trace route end. Found hops:  = 26");
  EXPECT_EQ(ttls.size(), 26u);
  EXPECT_EQ(ttls.back(), 26);
  EXPECT_EQ(caption(), "Clear");
}

// The first press empties the host and the output but leaves the caption at "Stop". The second
// press just turns the caption back, so text entered in between must survive it.
TEST_F(TracePageTest, ClearOnAnIdlePageThenClearAgain) {
  window();
  find<QLineEdit>("TraceCmd")->setText("somewhere");
  find<OutputBox>("TraceText")->setText("old");
  button("ClrTrace")->click();
  EXPECT_EQ(text(), "");
  EXPECT_EQ(find<QLineEdit>("TraceCmd")->text(), "");
  EXPECT_EQ(caption(), "Stop");
  EXPECT_EQ(state().TraceStop, -1);

  find<QLineEdit>("TraceCmd")->setText("kept");
  find<OutputBox>("TraceText")->setText("kept too");
  button("ClrTrace")->click();
  EXPECT_EQ(text(), "kept too");
  EXPECT_EQ(find<QLineEdit>("TraceCmd")->text(), "kept");
  EXPECT_EQ(caption(), "Clear");
}

}  // namespace
}  // namespace probe

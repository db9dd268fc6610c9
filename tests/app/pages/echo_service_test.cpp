// The echo-service modes of Ping and Trace report what the service said:
// time-outs as time-outs, a failed echo by its status, a router's
// unreachable report as the end of the route, and a host that cannot send
// by the error's text, with nothing shown that nobody answered.
#include <QCheckBox>
#include <QLineEdit>
#include <array>

#include "net/error_texts.h"
#include "tests/app/pages/page_fixture.h"

namespace probe {
namespace {

using platform::IcmpEchoReply;
using platform::IpOptionInformation;
using Address = std::array<uint8_t, 4>;

// Ping and Trace both open with this text; its address has to agree with kDest.
const std::string kHeader = "Contacting host: 10.0.0.9\r\nHost Name: target.example";
const std::string kSent = "\r\nSent 48 bits to target.example";
const Address kDest{10, 0, 0, 9};

// What the service does with one echo: answer it (return 1) with a status
// from an address, or give up (return 0) with an error code.
struct Echo {
  uint32_t returned;
  uint32_t status;
  // Copied to fp.lastError only when `returned` is 0.
  int32_t error;
  Address from;
  uint32_t rtt;
  uint8_t ttl;  // the destination's reply fills it in
};
Echo answer(uint32_t status, Address from, uint32_t rtt) { return {1, status, 0, from, rtt, 0}; }
Echo destinationReply(uint32_t rtt) { return {1, 0, 0, kDest, rtt, 64}; }
Echo noAnswer(int32_t error) {
  // Codes above 11000 are also written as the reply's status, so 11010 stays 11010, while a socket
  // error such as 10013 gets 11050. Address and time stay zero.
  return {0, error > 11000 ? static_cast<uint32_t>(error) : 11050u, error, {}, 0, 0};
}
Echo timeOut() { return noAnswer(11010); }

class EchoServicePage : public PageTest {
 protected:
  // Echo i gets echoes[i]; later ones `rest`.
  void scriptEchoes(std::vector<Echo> echoes, Echo rest) {
    // The script is captured by value because the callback runs long after this function has
    // returned. Scripting again does not clear `ttls`, and the position in the script is counted
    // from it: a test that reuses a non-empty script must clear `ttls` first.
    fp.onIcmpSendEcho = [this, echoes, rest](uint32_t, const IpOptionInformation* o,
                                             IcmpEchoReply* r) -> uint32_t {
      ttls.push_back(o->Ttl);
      const size_t i = ttls.size() - 1;
      const Echo e = i < echoes.size() ? echoes[i] : rest;
      // Runs before the reply is filled in, so whatever the hook starts falls into the echo under
      // way. It gets the echo's number counted from 1.
      if (onEcho) onEcho(i + 1);
      r->Status = e.status;
      std::copy(e.from.begin(), e.from.end(), r->Address);
      r->RoundTripTime = e.rtt;
      r->Options.Ttl = e.ttl;
      // Set only on failure; an answered echo leaves the previous error code as it was.
      if (e.returned == 0) fp.lastError = e.error;
      return e.returned;
    };
  }
  std::string ping() {
    find<QLineEdit>("PingHost")->setText("target");
    find<QCheckBox>("Check2")->setChecked(true);
    // The box is read straight after the click, so these tests rely on the whole run finishing
    // inside click().
    button("Go_Ping")->click();
    return box("Progress");
  }
  std::string trace() {
    find<QLineEdit>("TraceCmd")->setText("target");
    find<QCheckBox>("Check1")->setChecked(true);
    button("GoTrace")->click();
    return box("TraceText");
  }

  // The TTL of each echo sent since the last clear; its length is also the echo counter.
  std::vector<int> ttls;
  std::function<void(size_t echo)> onEcho;
};

// The full text of an answered hop. The dots after "reply" matter: a failed send shows only the
// first of them.
std::string hop(int n, const std::string& from, int rtt) {
  return "\r\n" + std::to_string(n) + " hop sent. Waiting for reply....Received from: " + from +
         "\r\nTrip time = " + std::to_string(rtt);
}
std::string silentHop(int n) {
  return "\r\n" + std::to_string(n) + " hop sent. Waiting for reply....Received Time Out";
}

TEST_F(EchoServicePage, PingShowsEachEchoByWhatTheServiceSaid) {
  const struct {
    Echo echo;
    std::string line;
  } cases[] = {
      {destinationReply(7), "...Receiving trip time = 7"},
      {timeOut(), "...Received: Time Out"},
      {answer(11002, {10, 0, 3, 1}, 2), "...Received: Destination net unreachable"},
      {answer(11003, {10, 0, 3, 1}, 2), "...Received: Destination host unreachable"},
      {answer(11013, {10, 0, 1, 1}, 1), "...Received: TTL expired in transit"},
      {answer(11005, {10, 0, 0, 9}, 1), "...Received: Status 11005"},
      {noAnswer(11050), "...Received: General failure"},
      {noAnswer(11003), "...Received: Destination host unreachable"},
      {noAnswer(11018), "...Received: Status 11018"},
  };
  // The cases share one fixture without clearing `ttls`, which works because the script is empty
  // and each echo gets `rest`.
  for (const auto& c : cases) {
    scriptEchoes({}, c.echo);
    std::string expected = kHeader;
    for (int i = 0; i < 4; ++i) expected += kSent + c.line;
    EXPECT_EQ(ping(), expected + "\r\nPing end. ") << c.line;
    // Calls add up over the cases, so the two counts are compared with each other and not with a
    // fixed number.
    EXPECT_EQ(fp.count("IcmpCloseHandle"), fp.count("IcmpCreateFile")) << c.line;
  }
}

TEST_F(EchoServicePage, PingShowsNoEarlierTimeForALaterTimeOut) {
  // The time-outs carry a time of 0, so a 5 or 9 shown on their lines could only come from the
  // echo before.
  scriptEchoes({destinationReply(5), timeOut(), destinationReply(9), timeOut()}, timeOut());
  EXPECT_EQ(ping(), kHeader + kSent + "...Receiving trip time = 5" + kSent +
                        "...Received: Time Out" + kSent + "...Receiving trip time = 9" + kSent +
                        "...Received: Time Out" + "\r\nPing end. ");
}

TEST_F(EchoServicePage, TraceTimeOutsNeverRepeatAnEarlierAnswer) {
  scriptEchoes({answer(11013, {10, 0, 1, 1}, 4), timeOut(), answer(11013, {10, 0, 3, 1}, 6),
                destinationReply(8)},
               timeOut());
  // The silent second hop still counts towards the 4 found.
  EXPECT_EQ(trace(), kHeader + hop(1, "10.0.1.1", 4) + silentHop(2) + hop(3, "10.0.3.1", 6) +
                         hop(4, "10.0.0.9", 8) + "\r\nTrace route end. Found hops:  = 4");
}

// A router's unreachable report ends the trace at its hop; a time-exceeded
// report and a failed echo do not.
TEST_F(EchoServicePage, TraceEndsAtAnUnreachableReport) {
  const Address router{10, 0, 3, 1};
  const struct {
    uint32_t status;
    bool ends;
  } cases[] = {{11002, true}, {11003, true},  {11004, true},
               {11005, true}, {11013, false}, {11050, false}};
  for (const auto& c : cases) {
    // Starts the script over. Otherwise the second case would begin at echo 4, past the three
    // scripted ones, and get only destinationReply.
    ttls.clear();
    scriptEchoes({answer(11013, {10, 0, 1, 1}, 1), answer(11013, {10, 0, 2, 1}, 2),
                  answer(c.status, router, 3)},
                 destinationReply(4));
    const std::string start =
        kHeader + hop(1, "10.0.1.1", 1) + hop(2, "10.0.2.1", 2) + hop(3, "10.0.3.1", 3);
    // A report that ends the route leaves 3 hops; after 11013 or 11050 the trace goes on to the
    // destination at hop 4.
    if (c.ends)
      EXPECT_EQ(trace(),
                start + "\r\nDestination unreachable.\r\nTrace route end. Found hops:  = 3")
          << c.status;
    else
      EXPECT_EQ(trace(), start + hop(4, "10.0.0.9", 4) + "\r\nTrace route end. Found hops:  = 4")
          << c.status;
    EXPECT_EQ(button("ClrTrace")->text(), "Clear");
  }
}

// This host cannot open the service or send an echo: the error's text
// ends the run, with no end line and no address or time.
struct LayerFailure {
  const char* name;
  bool trace;
  int failingEcho;  // 0: the service does not open
  int32_t error;
};
// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const LayerFailure& c, std::ostream* os) { *os << c.name; }

class EchoServiceLayerFailure : public EchoServicePage,
                                public ::testing::WithParamInterface<LayerFailure> {};

TEST_P(EchoServiceLayerFailure, EndsTheRunWithTheErrorText) {
  const LayerFailure& c = GetParam();
  // With failingEcho 0 the handle itself is refused, so no echo is expected.
  if (c.failingEcho == 0)
    fp.onIcmpCreateFile = [this, &c] {
      fp.lastError = c.error;
      return platform::kInvalidIcmpHandle;
    };
  // Good echoes come before the failing one: failingEcho 4 scripts three, and the fourth falls to
  // `rest`. The max keeps 0 from becoming -1, which as a size_t would ask for an enormous vector.
  std::vector<Echo> echoes(static_cast<size_t>(std::max(c.failingEcho - 1, 0)),
                           c.trace ? answer(11013, {10, 0, 1, 1}, 1) : destinationReply(1));
  scriptEchoes(echoes, noAnswer(c.error));

  std::string expected = kHeader;
  // Rebuilds the text up to the failure. For a ping failing on echo 3, that is two lines with a
  // time, then a bare "Sent" line; a trace breaks off after "Waiting for reply." in the same way.
  for (int i = 1; i <= c.failingEcho; ++i) {
    if (c.trace)
      expected += i < c.failingEcho ? hop(i, "10.0.1.1", 1)
                                    : "\r\n" + std::to_string(i) + " hop sent. Waiting for reply.";
    else
      expected += kSent + (i < c.failingEcho ? "...Receiving trip time = 1" : "");
  }
  expected += "\r\n" + std::string(net::errorText(c.error));
  EXPECT_EQ(c.trace ? trace() : ping(), expected);
  EXPECT_EQ(state().LastError, c.error);
  // The failing echo is the last one sent: nothing is retried and no later echo follows.
  EXPECT_EQ(fp.count("IcmpSendEcho"), c.failingEcho);
  // An opened handle is closed once even when the run fails, and one that never opened is not
  // closed.
  EXPECT_EQ(fp.count("IcmpCloseHandle"), c.failingEcho == 0 ? 0 : 1);
  EXPECT_EQ(button(c.trace ? "ClrTrace" : "CancelPing")->text(), c.trace ? "Clear" : "Stop");
  EXPECT_FALSE(window().runUnderway());
}

// The name becomes part of the test's name, so it may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, EchoServiceLayerFailure,
                         ::testing::Values(LayerFailure{"PingWithoutIcmpAccess", false, 0, 10013},
                                           LayerFailure{"PingOutOfDescriptors", false, 0, 10024},
                                           LayerFailure{"PingRefusedDestination", false, 1, 10013},
                                           LayerFailure{"PingRateLimitOnEchoThree", false, 3,
                                                        10055},
                                           LayerFailure{"TraceWithoutIcmpAccess", true, 0, 10013},
                                           LayerFailure{"TraceRefusedDestination", true, 1, 10013},
                                           LayerFailure{"TraceNoRouteOnHopTwo", true, 2, 10051},
                                           LayerFailure{"TraceRateLimitOnHopFour", true, 4, 10055}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(EchoServicePage, StopEndsBothRunsAfterTheEchoUnderWay) {
  onEcho = [this](size_t echo) {
    // The first TTL tells the runs apart, as Ping starts with 255. The click comes during echo 2,
    // whose result must still be shown before the run ends.
    if (echo == 2) clickLater(ttls.front() == 255 ? "CancelPing" : "ClrTrace");
  };
  scriptEchoes({}, timeOut());
  EXPECT_EQ(ping(), kHeader + kSent + "...Received: Time Out" + kSent + "...Received: Time Out" +
                        "\r\nPing end. ");
  EXPECT_EQ(state().PingStop, -1);
  EXPECT_EQ(fp.count("IcmpCloseHandle"), 1);

  // Needed twice over: it restarts the script, and it removes Ping's 255 from the front so that
  // the hook presses the trace's button.
  ttls.clear();
  scriptEchoes({answer(11013, {10, 0, 1, 1}, 1)}, timeOut());
  EXPECT_EQ(trace(), kHeader + hop(1, "10.0.1.1", 1) + silentHop(2) +
                         "\r\nTrace route end. Found hops:  = 2");
  EXPECT_EQ(state().TraceStop, -1);
  // Two echoes from each run; the count goes on from the ping.
  EXPECT_EQ(fp.count("IcmpSendEcho"), 4);
  EXPECT_EQ(button("ClrTrace")->text(), "Clear");
}

}  // namespace
}  // namespace probe

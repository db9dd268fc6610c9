/*
 * Drives the Ping page over a fake network and checks the text it writes, the calls it makes and
 * the state it leaves behind. A test of a run installs any handlers it needs on the fake, calls
 * ping() to fill in the page and click its start button, then reads the results. Handlers must be
 * in place before the click, because the whole run, waits included, happens inside it. Raw runs go
 * through a socket, with select and recv scripted as a pair; the service run answers IcmpSendEcho
 * instead.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <cstring>

#include "net/echo_request.h"
#include "net/error_texts.h"
#include "tests/app/pages/page_fixture.h"

namespace probe {
namespace {

using platform::IcmpEchoReply;
using platform::IpOptionInformation;
using platform::SockAddrIn;
using platform::SocketSet;
using platform::TimeVal;

// The name shown is the official one from the host entry, not the "target" that was typed.
const std::string kHeader = "Contacting host: 10.0.0.9\r\nHost Name: target.example";
// Begins with the line break and ends without one, so that the answer to the echo follows on the
// same line.
const std::string kRawEcho = "\r\nSent: 42 bytes. Waiting for reply.";

class PingPageTest : public PageTest {
 protected:
  // With service set the page sends through IcmpSendEcho, otherwise through a raw socket. The run
  // is over when this returns, so callers can check results at once.
  void ping(const std::string& host = "target", bool service = false) {
    find<QLineEdit>("PingHost")->setText(QString::fromStdString(host));
    find<QCheckBox>("Check2")->setChecked(service);
    button("Go_Ping")->click();
  }
  std::string progress() { return box("Progress"); }
  std::string caption() { return button("CancelPing")->text().toStdString(); }

  // Scripts the raw socket: what each wait reports and what each read gives.
  void scriptEchoes(std::vector<int32_t> waits, std::vector<int32_t> reads) {
    // The script is captured by value because the handler runs long after scriptEchoes has
    // returned.
    fp.onSelect = [this, waits, reads](SocketSet* r, SocketSet*, SocketSet*, const TimeVal*) {
      const size_t i = selects_++;
      // Waits past the end of the script report 0, a time-out, so a short script cannot leave a
      // run hanging.
      const int32_t result = i < waits.size() ? waits[i] : 0;
      if (result > 0) {
        // Reads are indexed by wait, not by read: in waits {1, 0, -1, 1} with reads {42, 0, 0,
        // -1}, the second read takes the fourth entry and the zeros between are only placeholders.
        const int32_t length = i < reads.size() ? reads[i] : 42;
        fp.recvQueue.push_back(length < 0 ? std::vector<uint8_t>{}
                                          : datagram(length, {10, 0, 0, 9}));
        // Only a positive wait queues a length, which keeps the n-th recv paired with the n-th
        // wait that reported data.
        readLengths_.push_back(length);
      }
      (void)r;
      return result;
    };
    fp.onRecv = [this](platform::SOCKET, void* buf, int32_t len) -> int32_t {
      // A recv with no length queued fails in the same way as one scripted with a negative length.
      const int32_t length = readLengths_.empty() ? -1 : readLengths_.front();
      if (!readLengths_.empty()) readLengths_.erase(readLengths_.begin());
      if (length < 0) {
        fp.lastError = 10054;
        return -1;
      }
      // Fills no more than the caller's buffer holds; the text on the page depends on the returned
      // length, not on these bytes.
      std::memset(buf, 0, std::min(len, length));
      return length;
    };
  }

  // Counts waits over the whole test, not per run, so a second ping() would go on where the first
  // left the script.
  size_t selects_ = 0;
  std::vector<int32_t> readLengths_;
};

TEST_F(PingPageTest, RawRunToAnAnsweringHostShowsFourEchoesAndTheSummary) {
  scriptEchoes({1, 1, 1, 1}, {42, 42, 42, 42});
  SockAddrIn bound{}, connected{};
  fp.onBind = [&](platform::SOCKET, const SockAddrIn* a) {
    bound = *a;
    return 0;
  };
  fp.onConnect = [&](platform::SOCKET, const SockAddrIn* a) {
    connected = *a;
    return 0;
  };
  std::vector<std::pair<int32_t, int16_t>> waits;  // seconds, sockets in the read set
  // The scripted handler is copied before it is replaced; calling fp.onSelect from inside the new
  // one would recurse without end.
  auto scripted = fp.onSelect;
  fp.onSelect = [&](SocketSet* r, SocketSet* w, SocketSet* e, const TimeVal* t) {
    // Both time fields are folded into microseconds, so a 10 second wait is recorded as 10000000
    // however it is split between them.
    waits.push_back({t->tv_sec * 1000000 + t->tv_usec, r->count});
    EXPECT_EQ(w->count, 0);
    EXPECT_EQ(e->count, 0);
    return scripted(r, w, e, t);
  };

  // The blanks around the name must be gone before the lookup and from HostText, which is checked
  // below.
  ping("  target  ");

  std::string expected = kHeader;
  for (int i = 0; i < 4; ++i) expected += kRawEcho + "...Received: 42 bytes";
  expected += "\r\nEnd ping: 4 packets sent, 4 received";
  EXPECT_EQ(progress(), expected);
  EXPECT_EQ(caption(), "Clear");
  EXPECT_EQ(state().HostText, "target");
  EXPECT_EQ(state().OwnIP, kOwnIP);

  const auto sockets = fp.callsNamed("socket");
  ASSERT_EQ(sockets.size(), 1u);
  EXPECT_EQ(sockets[0].a, platform::SOCK_RAW_);
  EXPECT_EQ(sockets[0].b, platform::IPPROTO_ICMP_);
  EXPECT_EQ(bound.sin_family, 2);
  EXPECT_EQ((std::array<uint8_t, 4>{bound.sin_addr[0], bound.sin_addr[1], bound.sin_addr[2],
                                    bound.sin_addr[3]}),
            (std::array<uint8_t, 4>{192, 168, 7, 2}));
  EXPECT_EQ((std::array<uint8_t, 4>{connected.sin_addr[0], connected.sin_addr[1],
                                    connected.sin_addr[2], connected.sin_addr[3]}),
            (std::array<uint8_t, 4>{10, 0, 0, 9}));

  // All four echoes carry the same bytes; nothing in the request changes from one to the next.
  const auto request = net::BuildEchoRequest(8);
  const auto sends = fp.callsNamed("send");
  ASSERT_EQ(sends.size(), 4u);
  for (const auto& s : sends)
    EXPECT_EQ(s.data, std::vector<uint8_t>(request.begin(), request.end()));
  ASSERT_EQ(waits.size(), 4u);
  for (const auto& [micros, count] : waits) {
    EXPECT_EQ(micros, 10 * 1000000);
    EXPECT_EQ(count, 1);
  }
  // A finished run has closed its socket, emptied the read set, blanked the receive buffer and
  // given up its claim on the window.
  EXPECT_TRUE(fp.openSockets.empty());
  EXPECT_EQ(state().ReadSet.count, 0);
  EXPECT_EQ(state().RecvBuf, std::string(1024, ' '));
  EXPECT_FALSE(window().runUnderway());
}

// The limit lies between three and four characters: "abc" leaves the third line to the first echo,
// while "abcd" puts the alias there.
TEST_F(PingPageTest, AliasIsShownFromFourCharacters) {
  const struct {
    const char* alias;
    bool shown;
  } cases[] = {{"abc", false}, {"abcd", true}, {"gateway", true}};
  for (const auto& c : cases) {
    // Replaces the host entry while the window stays open. Finding the new alias on the third line
    // also requires that each run starts the box afresh.
    fp.hostsByName["target"] = fake::host(kPeerName, {c.alias}, {{10, 0, 0, 9}});
    ping();
    const auto l = lines(progress());
    ASSERT_GE(l.size(), 3u) << c.alias;
    EXPECT_EQ(l[2] == std::string("Alias: ") + c.alias, c.shown) << c.alias;
    EXPECT_EQ(l[2].rfind("Sent: ", 0) == 0, !c.shown) << c.alias;
  }
}

// A wait that fails reads like a time-out, but a read that fails after a successful wait still
// counts as received, hence 2 of 4.
TEST_F(PingPageTest, RawRunCountsTimeOutsAndFailedWaitsAsLost) {
  // A reply, a time-out, a failed wait, then a read that fails.
  scriptEchoes({1, 0, -1, 1}, {42, 0, 0, -1});
  ping();
  const auto l = lines(progress());
  ASSERT_EQ(l.size(), 7u);
  EXPECT_EQ(l[2], "Sent: 42 bytes. Waiting for reply....Received: 42 bytes");
  EXPECT_EQ(l[3], "Sent: 42 bytes. Waiting for reply....Received: Time Out");
  EXPECT_EQ(l[4], "Sent: 42 bytes. Waiting for reply....Received: Time Out");
  EXPECT_EQ(l[5], "Sent: 42 bytes. Waiting for reply....Received: -1 bytes");
  EXPECT_EQ(l[6], "End ping: 4 packets sent, 2 received");
  EXPECT_EQ(caption(), "Clear");
}

TEST_F(PingPageTest, RawRunToASilentHostLosesAllFour) {
  ping();
  const auto l = lines(progress());
  ASSERT_EQ(l.size(), 7u);
  for (int i = 2; i < 6; ++i)
    EXPECT_EQ(l[i], "Sent: 42 bytes. Waiting for reply....Received: Time Out");
  EXPECT_EQ(l[6], "End ping: 4 packets sent, 0 received");
  // After a time-out the page must not read, since on a real socket that recv could block.
  EXPECT_EQ(fp.count("recv"), 0);
}

// Failures of the raw socket: the error text is appended and the run ends
// without a summary, the socket closed and the read set empty.
struct RawFailure {
  const char* name;
  // A plain function pointer, so the setup lambdas cannot capture; they get the fake as an
  // argument, and the handlers they install hold a reference to it.
  void (*setup)(fake::FakePlatform&);
  int32_t error;
  // Echoes that were sent and timed out before the failing call; the failing echo itself leaves no
  // "Sent" line.
  int echoLinesBefore;
  // Zero when the socket was never opened, otherwise one.
  int closes;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of raw
// bytes, so it must stay in the namespace of RawFailure.
void PrintTo(const RawFailure& c, std::ostream* os) { *os << c.name; }

class PingRawFailure : public PingPageTest, public ::testing::WithParamInterface<RawFailure> {};

TEST_P(PingRawFailure, AppendsTheErrorTextAndCleansUp) {
  const RawFailure& c = GetParam();
  c.setup(fp);
  ping();
  std::string expected = kHeader;
  for (int i = 0; i < c.echoLinesBefore; ++i) expected += kRawEcho + "...Received: Time Out";
  expected += "\r\n" + std::string(net::errorText(c.error));
  EXPECT_EQ(progress(), expected);
  EXPECT_EQ(state().LastError, c.error);
  // The button keeps "Stop" here, whereas a run that reaches its summary turns it to "Clear".
  EXPECT_EQ(caption(), "Stop");
  EXPECT_EQ(fp.count("socket"), 1);
  EXPECT_EQ(fp.count("closesocket"), c.closes);
  EXPECT_TRUE(fp.openSockets.empty());
  EXPECT_EQ(state().ReadSet.count, 0);
  EXPECT_FALSE(window().runUnderway());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PingRawFailure,
    ::testing::Values(RawFailure{"SocketRefused",
                                 [](fake::FakePlatform& f) {
                                   f.onSocket = [&f](int32_t, int32_t, int32_t) {
                                     f.lastError = 10013;
                                     return platform::INVALID_SOCKET;
                                   };
                                 },
                                 10013, 0, 0},
                      RawFailure{"ConnectFails",
                                 [](fake::FakePlatform& f) {
                                   f.onConnect = [&f](platform::SOCKET, const SockAddrIn*) {
                                     f.lastError = 10051;
                                     return -1;
                                   };
                                 },
                                 10051, 0, 1},
                      RawFailure{"FirstSendFails",
                                 [](fake::FakePlatform& f) {
                                   f.onSend = [&f](platform::SOCKET, const void*, int32_t) {
                                     f.lastError = 10065;
                                     return -1;
                                   };
                                 },
                                 10065, 0, 1},
                      RawFailure{"ThirdSendFails",
                                 [](fake::FakePlatform& f) {
                                   // The counter lives in the handler itself, hence mutable: calls
                                   // 1 and 2 accept all bytes, call 3 fails, so two echo lines
                                   // come before the error text.
                                   f.onSend = [&f, n = 0](platform::SOCKET, const void*,
                                                          int32_t len) mutable {
                                     if (++n < 3) return len;
                                     f.lastError = 10055;
                                     return -1;
                                   };
                                 },
                                 10055, 2, 1}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The run goes on to send all four echoes without its local address bound; with no script they
// time out.
TEST_F(PingPageTest, BindFailureIsIgnored) {
  fp.onBind = [this](platform::SOCKET, const SockAddrIn*) {
    fp.lastError = 10049;
    return -1;
  };
  ping();
  EXPECT_EQ(lines(progress()).back(), "End ping: 4 packets sent, 0 received");
}

TEST_F(PingPageTest, StopDuringTheFirstEchoEndsAfterIt) {
  fp.onSelect = [this](SocketSet*, SocketSet*, SocketSet*, const TimeVal*) {
    // The fake has already recorded the current call, so the count is 1 during the first wait. The
    // click is only queued here, and the echo under way still gets its result line and its place
    // in the summary.
    if (fp.count("select") == 1) clickLater("CancelPing");
    return 0;
  };
  ping();
  EXPECT_EQ(progress(), kHeader + kRawEcho + "...Received: Time Out" +
                            "\r\nEnd ping: 1 packets sent, 0 received");
  EXPECT_EQ(fp.count("send"), 1);
  EXPECT_EQ(caption(), "Clear");
  EXPECT_EQ(state().PingStop, -1);
  EXPECT_TRUE(fp.openSockets.empty());
}

TEST_F(PingPageTest, ServiceRunShowsFourEchoesAndLeavesStop) {
  std::vector<IpOptionInformation> options;
  std::vector<std::vector<uint8_t>> data;
  std::vector<uint32_t> timeouts;
  // Echoes 2 and 4 get no answer: they time out, showing no earlier time.
  fp.onIcmpSendEcho = [&](uint32_t, const IpOptionInformation* o, IcmpEchoReply* r) -> uint32_t {
    options.push_back(*o);
    // The call under way is already the last one recorded, which gives access to its data and
    // time-out.
    const auto& call = fp.calls.back();
    data.push_back(call.data);
    timeouts.push_back(static_cast<uint32_t>(call.b));
    const size_t n = options.size();
    // n counts from 1, this call included: echoes 1 and 3 answer with 5 and 9, echoes 2 and 4 time
    // out. A stale 5 on the second line would show up in the text.
    if (n % 2 == 0) {
      r->Status = platform::IP_REQ_TIMED_OUT_;
      fp.lastError = static_cast<int32_t>(platform::IP_REQ_TIMED_OUT_);
      return 0;
    }
    r->RoundTripTime = n == 1 ? 5 : 9;
    return 1;
  };
  ping("target", true);

  std::string expected = kHeader;
  for (const char* answer : {"Receiving trip time = 5", "Received: Time Out",
                             "Receiving trip time = 9", "Received: Time Out"})
    expected += "\r\nSent 48 bits to target.example..." + std::string(answer);
  expected += "\r\nPing end. ";
  EXPECT_EQ(progress(), expected);
  // Unlike a raw run, a service run ends without counts and leaves the caption alone.
  EXPECT_EQ(caption(), "Stop");
  EXPECT_EQ(fp.count("IcmpCreateFile"), 1);
  EXPECT_EQ(fp.count("IcmpCloseHandle"), 1);
  EXPECT_EQ(fp.count("socket"), 0);

  const auto request = net::BuildEchoRequest(8);
  ASSERT_EQ(options.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(options[i].Ttl, 255);
    EXPECT_EQ(options[i].Tos, 0);
    EXPECT_EQ(options[i].Flags, 0);
    EXPECT_EQ(options[i].OptionsSize, 0);
    // The service gets only the first 20 bytes of the request that a raw run sends whole.
    EXPECT_EQ(data[i], std::vector<uint8_t>(request.begin(), request.begin() + 20));
    EXPECT_EQ(timeouts[i], 10000u);
  }
  const auto sent = fp.callsNamed("IcmpSendEcho");
  EXPECT_EQ(static_cast<uint32_t>(sent[0].value), platform::inet_addr(kPeerIP.c_str()));
  EXPECT_FALSE(window().runUnderway());
}

// The button alternates: the first click empties the field and the box and turns to "Stop"; the
// second, made under "Stop", keeps both and turns back to "Clear". PingStop is -1 after either.
TEST_F(PingPageTest, ClearOnAnIdlePageThenClearAgain) {
  window();
  find<QLineEdit>("PingHost")->setText("somewhere");
  find<OutputBox>("Progress")->setText("old\r\ntext");
  button("CancelPing")->click();
  EXPECT_EQ(progress(), "");
  EXPECT_EQ(find<QLineEdit>("PingHost")->text(), "");
  EXPECT_EQ(caption(), "Stop");
  EXPECT_EQ(state().PingStop, -1);

  find<QLineEdit>("PingHost")->setText("kept");
  find<OutputBox>("Progress")->setText("kept too");
  button("CancelPing")->click();
  EXPECT_EQ(progress(), "kept too");
  EXPECT_EQ(find<QLineEdit>("PingHost")->text(), "kept");
  EXPECT_EQ(caption(), "Clear");
  EXPECT_EQ(state().PingStop, -1);
}

}  // namespace
}  // namespace probe

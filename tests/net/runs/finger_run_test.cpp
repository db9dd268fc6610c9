// The finger run below the window: the answer read until the server closes,
// within a time limit counted from the send and a size limit, and the
// connection over either address family. The server and the clock are
// scripted, so no case waits.
#include "net/runs/finger_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "net/error_texts.h"
#include "net/runs/finger_answer.h"
#include "tests/mock/fake_platform.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the run wrote, as the box would hold it.
struct RecordedOutput : net::RunOutput {
  std::string text;
  int progress = 0;
  void append(const std::string& more) override { text += more; }
  void setText(const std::string& all) override { text = all; }
  void showProgress() override { ++progress; }
};

// A server in time: each step comes `after` the previous one; a step with
// `closes` ends the connection, one that never comes leaves the server silent.
struct Step {
  std::chrono::milliseconds after;
  std::string bytes;
  bool closes = false;
};

const std::string kSent = "\r\nFinger Command sent. Waiting for reply...\r\n";

// Stands in for select and recv and keeps its own time: only a wait moves the clock, so reads and
// sends take none. The hooks capture this, so the object has to stay where it was built for as
// long as the fake platform may call them.
struct ScriptedServer {
  explicit ScriptedServer(fake::FakePlatform& fp) {
    fp.onSelect = [this](platform::SocketSet* r, platform::SocketSet*, platform::SocketSet*,
                         const platform::TimeVal* t) {
      // The limit arrives in two parts that have to be added: 22.5 s comes as 22 seconds and
      // 500000 microseconds.
      const auto limit = std::chrono::seconds(t->tv_sec) + std::chrono::microseconds(t->tv_usec);
      waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(limit));
      // -1 records a wait on anything other than exactly one socket, which no comparison with the
      // run's own handle can match.
      waitedOn.push_back(r->count == 1 ? r->handles[0] : -1);
      // Unread bytes or a closed connection make the socket ready at once, so the clock stands
      // still here.
      if (!unread.empty() || closed) return 1;
      // A step due exactly at the limit still arrives. On a timeout the clock moves by the whole
      // wait, but the step keeps its full delay, so a further wait would count it from the start
      // again.
      if (steps.empty() || steps.front().after > limit) {
        now += limit;
        r->count = 0;  // as the sockets layer leaves a set: only what is ready
        return 0;
      }
      now += steps.front().after;
      unread = steps.front().bytes;
      closed = steps.front().closes;
      steps.pop_front();
      return 1;
    };
    fp.onRecv = [this](platform::SOCKET, void* buf, int32_t len) {
      ++reads;
      // A piece longer than the caller's buffer is handed out over several reads. With nothing
      // left the result is 0, which a reader takes as the end of the connection.
      const size_t n = std::min(unread.size(), static_cast<size_t>(len));
      std::memcpy(buf, unread.data(), n);
      unread.erase(0, n);
      return static_cast<int32_t>(n);
    };
  }
  net::MonotonicClock clock() {
    // Reads the current value through this at each call, so the run sees the time that its own
    // waits have used up.
    return [this] { return now; };
  }
  // Starts a new script with the clock back at zero. The hooks stay in place, and the fake's call
  // list and the recorded output have to be cleared separately.
  void reset(const std::vector<Step>& script) {
    steps.assign(script.begin(), script.end());
    unread.clear();
    closed = false;
    now = {};
    waits.clear();
    waitedOn.clear();
    reads = 0;
  }

  std::deque<Step> steps;
  std::string unread;
  bool closed = false;
  Clock::time_point now{};
  std::vector<std::chrono::milliseconds> waits;
  std::vector<platform::SOCKET> waitedOn;
  int reads = 0;
};

class FingerRunTest : public ::testing::Test {
 protected:
  // PeerSockAddr stays at its default here, which leads to the IPv4 path; a test calls
  // peerIsIpv6() to take the other one.
  FingerRunTest() {
    state.CrLf = "\r\n";
    state.OwnIP = "10.0.0.1";
    state.PeerIP = "10.0.0.2";
    state.PeerName = "server.lab";
  }
  // The state as the resolution leaves it for an IPv6 server.
  void peerIsIpv6() {
    platform::SockAddrIn6 a{};
    a.sin6_family = static_cast<int16_t>(platform::AF_INET6_);
    const uint8_t bytes[16] = {0xfd, 0x13, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    std::memcpy(a.sin6_addr, bytes, 16);
    // A scope other than zero, so that a test can tell whether it reaches the connect call.
    a.sin6_scope_id = 3;
    state.PeerSockAddr.Ipv6 = a;
    state.PeerIP = "fd13:4::2";
  }
  // Returns everything written so far, not just this run's part, so a test that runs several cases
  // clears out.text before each.
  std::string run(const std::string& query = " root\r\n") {
    net::RunFinger(state, fp, out, query, server.clock());
    return out.text;
  }
  // Gives the bytes of the latest call of that name, or an empty string if there was none.
  std::string sentBytes(const char* call) {
    const auto sent = fp.callsNamed(call);
    return sent.empty() ? std::string()
                        : std::string(sent.back().data.begin(), sent.back().data.end());
  }

  fake::FakePlatform fp;
  // Declared after fp because its constructor installs the hooks there.
  ScriptedServer server{fp};
  MainState state;
  RecordedOutput out;
};

// Text of exactly `size` bytes, with no blank at either end.
std::string numberedLines(size_t size) {
  std::string s;
  for (int i = 1; s.size() < size; ++i) s += "line " + std::to_string(i) + "\r\n";
  s.resize(size);
  s.back() = '.';
  return s;
}

// Long texts compared without printing them whole.
::testing::AssertionResult sameText(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // If one text is the start of the other, this ends at the shorter length, where substr still
  // works and gives an empty string.
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure()
         << "sizes " << actual.size() << " and " << expected.size() << ", first difference at "
         << at << ": \"" << actual.substr(at, 40) << "\" instead of \"" << expected.substr(at, 40)
         << "\"";
}

TEST_F(FingerRunTest, TheAnswerAsItArrives) {
  const std::string full = numberedLines(net::kFingerAnswerLimit);
  // The number is written out here while full takes its size from kFingerAnswerLimit, so the two
  // have to be changed together.
  const std::string cut = "\r\n(answer cut at 65536 bytes)";
  struct Case {
    const char* label;
    std::vector<Step> steps;
    std::string shown;  // after the line that says the query went out
  };
  // The time limit is 35 s from the send, however the pieces are spread. In the trickling case
  // "a", "b" and "c" arrive by 30 s, and "d" would need 10 s when only 5 are left. Too long an
  // answer ends the run by size alone: the server that never closes gets the cut notice and no
  // "Time Out".
  const Case cases[] = {
      {"one piece", {{1ms, "Login: root\r\n", true}}, "\r\nLogin: root\r\n"},
      {"several pieces, apart in time",
       {{5ms, "Login: ro"}, {1500ms, "ot\r\nName: "}, {2s, "root\r\n"}, {1s, "", true}},
       "\r\nLogin: root\r\nName: root\r\n"},
      {"blanks trimmed around the whole answer only",
       {{1ms, "  a "}, {1ms, " b  "}, {1ms, "", true}},
       "\r\na  b"},
      {"closed without an answer", {{1ms, "", true}}, "\r\n"},
      {"blanks only", {{1ms, "    ", true}}, "\r\n"},
      {"exactly the limit", {{1ms, full, true}}, "\r\n" + full},
      {"the limit in many pieces, then the close",
       {{1ms, full.substr(0, 30000)}, {1ms, full.substr(30000)}, {1ms, "", true}},
       "\r\n" + full},
      {"one byte more", {{1ms, full + "x", true}}, "\r\n" + full + cut},
      {"more, from a server that never closes",
       {{1ms, full.substr(0, 40000)}, {1ms, full.substr(40000) + numberedLines(9000)}},
       "\r\n" + full + cut},
      {"nothing within the limit", {}, "\r\nTime Out"},
      {"an answer too late", {{36s, "late", true}}, "\r\nTime Out"},
      {"part, then silence", {{2s, "Login: root\r\n"}}, "\r\nLogin: root\r\n\r\nTime Out"},
      {"part, then the rest too late",
       {{2s, "Login: root\r\n"}, {34s, "Name: root\r\n", true}},
       "\r\nLogin: root\r\n\r\nTime Out"},
      {"a server that trickles past the limit",
       {{10s, "a"}, {10s, "b"}, {10s, "c"}, {10s, "d"}, {10s, "e", true}},
       "\r\nabc\r\nTime Out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fp.calls.clear();
    server.reset(c.steps);
    out.text.clear();
    EXPECT_TRUE(sameText(run(), kSent + c.shown));
    EXPECT_TRUE(fp.openSockets.empty());
    EXPECT_EQ(state.ReadSet.count, 0);
    // The clock starts at zero and moves only in waits, so its value is the total time spent
    // waiting since the send.
    EXPECT_LE(server.now - Clock::time_point{}, 35s);
  }
}

TEST_F(FingerRunTest, EveryWaitIsForWhatIsLeftOfTheTimeSinceTheSend) {
  server.steps = {{10s, "a"}, {2500ms, "b"}, {10s, "c"}};
  run();
  // Each value is 35 s less the time already used: 10 s leaves 25, another 2.5 leaves 22.5,
  // another 10 leaves 12.5. The script is then empty, and the last wait runs out.
  const std::vector<std::chrono::milliseconds> expected = {35s, 25s, 22500ms, 12500ms};
  EXPECT_EQ(server.waits, expected);
  // Each wait is on the run's socket alone.
  const platform::SOCKET own = fp.callsNamed("socket").back().socket;
  EXPECT_EQ(server.waitedOn, std::vector<platform::SOCKET>(expected.size(), own));
}

TEST_F(FingerRunTest, ReadsAtMostTheReceiveAreaAtATime) {
  state.RecvBuf.clear();  // a run finds the area too small to read into
  server.steps = {{1ms, numberedLines(3000), true}};
  int32_t largest = 0;
  // Copied before the hook is replaced, so that the wrapper can pass the call on to the scripted
  // server.
  const auto scripted = fp.onRecv;
  fp.onRecv = [&](platform::SOCKET s, void* buf, int32_t len) {
    largest = std::max(largest, len);
    return scripted(s, buf, len);
  };
  EXPECT_TRUE(sameText(run(), kSent + "\r\n" + numberedLines(3000)));
  // Equality shows both that no read asked for more and that the full size was asked for.
  EXPECT_EQ(largest, net::kFingerReadSize);
  EXPECT_GE(state.RecvBuf.size(), static_cast<size_t>(net::kFingerReadSize));
}

TEST_F(FingerRunTest, AFailedReadEndsTheAnswerWithWhatCame) {
  // The empty second step only makes select report the socket as ready, so that the run goes on to
  // a second read.
  server.steps = {{1ms, "Login: root\r\n"}, {1ms, ""}};  // then the connection breaks
  const auto scripted = fp.onRecv;
  fp.onRecv = [&](platform::SOCKET s, void* buf, int32_t len) {
    // One scripted read has been made by then, so it is the second that fails. The result shows
    // neither an error text nor "Time Out".
    if (server.reads == 1) {
      fp.lastError = 10054;
      return -1;
    }
    return scripted(s, buf, len);
  };
  EXPECT_EQ(run(), kSent + "\r\nLogin: root\r\n");
  EXPECT_TRUE(fp.openSockets.empty());
}

TEST_F(FingerRunTest, AnIpv6ServerIsReachedOverIpv6) {
  peerIsIpv6();
  int32_t family = 0;
  fp.onSocket = [&](int32_t af, int32_t, int32_t) {
    family = af;
    return platform::SOCKET(7);
  };
  platform::SockAddrIn6 to{};
  fp.onConnect6 = [&](platform::SOCKET, const platform::SockAddrIn6* a) {
    // Copied because the checks come after the run has returned.
    to = *a;
    return 0;
  };
  server.steps = {{1ms, "Login: root\r\n", true}};
  EXPECT_EQ(run(), kSent + "\r\nLogin: root\r\n");
  EXPECT_EQ(family, platform::AF_INET6_);
  const auto sockets = fp.callsNamed("socket");
  ASSERT_EQ(sockets.size(), 1u);
  EXPECT_EQ(sockets[0].a, platform::SOCK_STREAM_);
  EXPECT_EQ(sockets[0].b, platform::IPPROTO_TCP_);
  EXPECT_EQ(to.sin6_family, platform::AF_INET6_);
  // Port 79 is the finger service, in network byte order. The parentheses keep a function-like
  // macro named htons from being expanded here.
  EXPECT_EQ(to.sin6_port, (platform::htons)(79));
  EXPECT_EQ(std::memcmp(to.sin6_addr, state.PeerSockAddr.Ipv6.sin6_addr, 16), 0);
  // A link-local address is only reachable with its scope, so it has to be carried over with the
  // address bytes.
  EXPECT_EQ(to.sin6_scope_id, 3u);
  // The kernel picks the source; nothing of the IPv4 path is used.
  EXPECT_EQ(fp.count("bind") + fp.count("bind6") + fp.count("connect"), 0);
  EXPECT_EQ(sentBytes("send"), " root\r\n");
  EXPECT_EQ(fp.count("sendto"), 0);
  EXPECT_EQ(fp.callsNamed("closesocket").size(), 1u);
  EXPECT_TRUE(fp.openSockets.empty());
}

TEST_F(FingerRunTest, AnIpv4ServerIsReachedFromTheOwnAddress) {
  platform::SockAddrIn from{}, to{};
  fp.onBind = [&](platform::SOCKET, const platform::SockAddrIn* a) {
    from = *a;
    return 0;
  };
  fp.onConnect = [&](platform::SOCKET, const platform::SockAddrIn* a) {
    to = *a;
    return 0;
  };
  server.steps = {{1ms, "x", true}};
  run("/W root\r\n");
  EXPECT_EQ(fp.callsNamed("socket").at(0).a, platform::SOCK_STREAM_);
  EXPECT_EQ(to.sin_port, (platform::htons)(79));
  // PeerSockAddr is unset in this test, so these bytes can only come from the text in PeerIP.
  EXPECT_EQ(std::vector<uint8_t>(to.sin_addr, to.sin_addr + 4),
            (std::vector<uint8_t>{10, 0, 0, 2}));
  EXPECT_EQ(std::vector<uint8_t>(from.sin_addr, from.sin_addr + 4),
            (std::vector<uint8_t>{10, 0, 0, 1}));
  EXPECT_EQ(sentBytes("sendto"), "/W root\r\n");
  EXPECT_EQ(fp.count("connect6"), 0);
}

// Every failure of either family: its error text, and the socket closed.
TEST_F(FingerRunTest, FailuresOfEitherFamilyShowTheErrorAndCloseTheSocket) {
  struct Case {
    const char* label;
    bool ipv6;
    // A plain function pointer, so the scripts capture nothing and get the fake as a parameter.
    // The hooks they install refer to the fixture's own fp, which outlives the call.
    void (*script)(fake::FakePlatform&);
    int32_t error;
    // Decides whether one closesocket call is expected or none: a refused socket leaves nothing to
    // close.
    bool gotSocket;
  };
  const Case cases[] = {
      {"IPv4 socket refused", false,
       [](fake::FakePlatform& f) {
         f.onSocket = [&f](int32_t, int32_t, int32_t) {
           f.lastError = 10047;
           return platform::INVALID_SOCKET;
         };
       },
       10047, false},
      {"IPv6 socket refused", true,
       [](fake::FakePlatform& f) {
         f.onSocket = [&f](int32_t, int32_t, int32_t) {
           f.lastError = 10047;
           return platform::INVALID_SOCKET;
         };
       },
       10047, false},
      {"IPv6 connection refused", true,
       [](fake::FakePlatform& f) {
         f.onConnect6 = [&f](platform::SOCKET, const platform::SockAddrIn6*) {
           f.lastError = 10061;
           return -1;
         };
       },
       10061, true},
      {"IPv6 network unreachable", true,
       [](fake::FakePlatform& f) {
         f.onConnect6 = [&f](platform::SOCKET, const platform::SockAddrIn6*) {
           f.lastError = 10051;
           return -1;
         };
       },
       10051, true},
      {"IPv6 send fails", true,
       [](fake::FakePlatform& f) {
         f.onSend = [&f](platform::SOCKET, const void*, int32_t) {
           f.lastError = 10054;
           return -1;
         };
       },
       10054, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fp.calls.clear();
    // The hooks of the previous case have to go first, or a refused socket would also stop the
    // cases that should fail later, at connect or send.
    fp.onSocket = nullptr;
    fp.onConnect6 = nullptr;
    fp.onSend = nullptr;
    state.PeerSockAddr = {};
    state.PeerIP = "10.0.0.2";
    if (c.ipv6) peerIsIpv6();
    c.script(fp);
    out.text.clear();
    // The line that says the query went out is missing even when the send itself fails, so it must
    // be written only after a successful send.
    EXPECT_EQ(run(), "\r\n" + std::string(net::errorText(c.error)));
    EXPECT_EQ(state.LastError, c.error);
    EXPECT_EQ(fp.count("closesocket"), c.gotSocket ? 1 : 0);
    EXPECT_TRUE(fp.openSockets.empty());
    EXPECT_EQ(state.ReadSet.count, 0);
    // No failure may lead on to waiting for an answer.
    EXPECT_EQ(fp.count("select"), 0);
  }
}

}  // namespace

/*
 * Runs the EchoProber against a scripted echo service that decides per hop what comes back.
 * Answers reach the test through a callback on the prober's worker threads, which files them in a
 * locked Inbox, and the test polls with a time limit until enough have come. Scripted echoes can
 * also be held until release(), which lets the tests look at the prober while echoes are underway
 * and stop it in that state.
 */
#include "net/watch/watch_prober.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "platform/wire/echo_match.h"
#include "tests/net/watch/scripted_echo.h"

namespace {

using namespace std::chrono_literals;
using net::AnswerKind;
using watchtest::ScriptedAnswer;
using watchtest::ScriptedEcho;

// The result is dereferenced unchecked, so pass only text that parses.
net::WatchAddress address(const char* text) { return *net::parseWatchAddress(text); }

// Collects what the workers deliver.
struct Inbox {
  std::mutex mutex;
  std::map<uint64_t, net::ProbeAnswer> answers;
  void put(const net::ProbeAnswer& a) {
    std::lock_guard lock(mutex);
    // A second answer with the same id replaces the first, so size() counts distinct probes.
    answers[a.id] = a;
  }
  size_t size() {
    std::lock_guard lock(mutex);
    return answers.size();
  }
  // Gives up after 500 naps of 10 ms, about 5 s. It must not hold the mutex, since size() locks it
  // itself.
  bool waitFor(size_t n) {
    for (int i = 0; i < 500 && size() < n; ++i) std::this_thread::sleep_for(10ms);
    return size() >= n;
  }
};

TEST(EchoProber, ReadsEachAnswerForEitherFamily) {
  const struct {
    const char* target;
    const char* router;
    const char* stranger;
  } families[] = {{"10.0.4.2", "10.0.1.1", "10.7.7.7"}, {"fd00:4::2", "fd00:1::1", "fd00:7::7"}};
  for (const auto& f : families) {
    SCOPED_TRACE(f.target);
    const auto target = address(f.target), router = address(f.router),
               stranger = address(f.stranger);
    ScriptedEcho echo;
    // Hop 1: a router; 2: the target; 3: a reply from someone else; 4: an
    // unreachable report; 5: silence; 6: a failure of the service.
    echo.answer = [&](int hop) -> ScriptedAnswer {
      switch (hop) {
        case 1:
          return {platform::IP_TTL_EXPIRED_TRANSIT_, router, 3};
        case 2:
          return {platform::IP_SUCCESS_, target, 7};
        case 3:
          return {platform::IP_SUCCESS_, stranger, 1};
        case 4:
          return {platform::IP_DEST_HOST_UNREACHABLE_, router, 2};
        case 5:
          return {platform::IP_REQ_TIMED_OUT_, {}, 0};
        default:
          return {platform::IP_GENERAL_FAILURE_, {}, 0};
      }
    };
    Inbox inbox;
    {
      // The id equals the hop, so answers can be looked up by hop. The block ends the prober
      // before the answers are read without the lock and the handles are counted.
      net::EchoProber prober(echo, target, [&](const net::ProbeAnswer& a) { inbox.put(a); });
      for (int hop = 1; hop <= 6; ++hop) prober.send({static_cast<uint64_t>(hop), hop, 2000});
      ASSERT_TRUE(inbox.waitFor(6));
    }
    // A reply from a stranger counts as lost and leaves no address, while an unreachable report
    // keeps the router that sent it. A failure of the service is delivered as a loss too, so each
    // probe gets an answer.
    const struct {
      int hop;
      AnswerKind kind;
      net::WatchAddress from;
    } expected[] = {{1, AnswerKind::TimeExceeded, router},
                    {2, AnswerKind::Reply, target},
                    {3, AnswerKind::Lost, {}},
                    {4, AnswerKind::Unreachable, router},
                    {5, AnswerKind::Lost, {}},
                    {6, AnswerKind::Lost, {}}};
    for (const auto& e : expected) {
      const net::ProbeAnswer& a = inbox.answers[static_cast<uint64_t>(e.hop)];
      EXPECT_EQ(a.kind, e.kind) << e.hop;
      EXPECT_EQ(a.from, e.from) << e.hop;
    }
    // The script says 7 ms; the range leaves room for a fraction on top of the whole milliseconds.
    EXPECT_GE(inbox.answers[2].rttMs, 7.0);
    EXPECT_LT(inbox.answers[2].rttMs, 8.0);
    // Every handle a worker opened was closed when the prober went.
    EXPECT_EQ(echo.opened.load(), echo.closed.load());
    EXPECT_EQ(echo.lastTimeoutMs.load(), 2000u);
  }
}

TEST(EchoProber, SilentEchoesRunSideBySide) {
  ScriptedEcho echo;
  // The last field holds each echo until release().
  echo.answer = [](int) { return ScriptedAnswer{platform::IP_REQ_TIMED_OUT_, {}, 0, true}; };
  Inbox inbox;
  net::EchoProber prober(echo, address("10.0.4.2"),
                         [&](const net::ProbeAnswer& a) { inbox.put(a); });
  for (uint64_t id = 1; id <= 8; ++id) prober.send({id, static_cast<int>(id), 10000});
  for (int i = 0; i < 500 && echo.underway.load() < 8; ++i) std::this_thread::sleep_for(10ms);
  // Checked before the release: echoes run one after another would never bring the count past 1.
  EXPECT_EQ(echo.underway.load(), 8);
  echo.release();
  ASSERT_TRUE(inbox.waitFor(8));
}

TEST(EchoProber, AfterStopNothingIsDeliveredOrSent) {
  ScriptedEcho echo;
  echo.answer = [](int) { return ScriptedAnswer{platform::IP_REQ_TIMED_OUT_, {}, 0, true}; };
  Inbox inbox;
  net::EchoProber prober(echo, address("10.0.4.2"),
                         [&](const net::ProbeAnswer& a) { inbox.put(a); });
  prober.send({1, 1, 10000});
  // The stop must meet an echo that is already underway, or the test would show nothing.
  for (int i = 0; i < 500 && echo.underway.load() < 1; ++i) std::this_thread::sleep_for(10ms);
  const auto before = std::chrono::steady_clock::now();
  prober.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);  // stop does not wait for the echo
  prober.send({2, 2, 10000});
  // The held echo ends only now, after the stop. Waiting for idle gives its late answer the chance
  // to arrive wrongly before the inbox is checked.
  echo.release();
  for (int i = 0; i < 500 && !prober.idle(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(prober.idle());
  EXPECT_EQ(inbox.size(), 0u);
  // Only the first probe reached the service; the one sent after the stop was dropped.
  EXPECT_EQ(echo.echoes.load(), 1);
}

}  // namespace

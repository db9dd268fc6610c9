// An engine on a clock the test moves, with a sender that only records.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "net/watch/watch_engine.h"

namespace watchtest {

using namespace std::chrono_literals;

class ManualClock : public net::WatchClock {
 public:
  net::WatchTime now() const override { return now_; }
  void advance(std::chrono::nanoseconds d) { now_ += d; }

 private:
  net::WatchTime now_{std::chrono::hours(1)};
};

class RecordingSender : public net::ProbeSender {
 public:
  net::SendResult send(const net::ProbeRequest& r) override {
    const net::SendResult result = outcome ? outcome(r) : net::SendResult::Sent;
    if (result == net::SendResult::Sent) sent.push_back(r);
    return result;
  }
  void cancel(uint64_t id) override { cancelled.push_back(id); }
  // What send() returns; Sent where unset.
  std::function<net::SendResult(const net::ProbeRequest&)> outcome;
  std::vector<net::ProbeRequest> sent;
  std::vector<uint64_t> cancelled;
};

inline net::WatchAddress v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  net::WatchAddress w;
  w.family = 2;
  w.bytes[0] = a, w.bytes[1] = b, w.bytes[2] = c, w.bytes[3] = d;
  return w;
}

class EngineTest : public ::testing::Test {
 protected:
  ManualClock clock;
  RecordingSender sender;
  net::WatchEngine engine{sender, clock};
  const net::WatchAddress target = v4(10, 0, 4, 2);

  static net::WatchAddress router(int hop) { return v4(10, 0, static_cast<uint8_t>(hop), 1); }

  // Sends one round, moving the clock on to each of its probes' turns (at
  // most to its last one's), and returns its requests; none when no round
  // is due. Answers that come meanwhile are the caller's.
  std::vector<net::ProbeRequest> round() {
    const size_t before = sender.sent.size();
    const int64_t rounds = engine.rounds();
    engine.poll();
    if (engine.rounds() == rounds) return {};
    roundStart = clock.now();
    for (int guard = 0; guard < 1000; ++guard) {
      const net::WatchTime wake = engine.nextWake();
      if (wake >= engine.nextRoundAt()) break;
      if (wake > clock.now()) clock.advance(wake - clock.now());
      engine.poll();
    }
    return {sender.sent.begin() + static_cast<long>(before), sender.sent.end()};
  }
  net::WatchTime roundStart{};
  // Moves the clock to the next round's start.
  void toNextRound() {
    if (engine.nextRoundAt() > clock.now()) clock.advance(engine.nextRoundAt() - clock.now());
  }
  // Answers as a route of `destination` hops does: routers before it, the
  // destination at and past it.
  void answer(const net::ProbeRequest& r, double rttMs, int destination) {
    if (r.hop >= destination)
      engine.deliver({r.id, net::AnswerKind::Reply, target, rttMs});
    else
      engine.deliver({r.id, net::AnswerKind::TimeExceeded, router(r.hop), rttMs});
  }
  void answerAll(const std::vector<net::ProbeRequest>& rs, double rttMs, int destination) {
    for (const auto& r : rs) answer(r, rttMs, destination);
  }
  // Starts and finds a route of `hops` hops in its first round.
  void startOnRoute(int hops) {
    engine.start(target);
    answerAll(round(), 1.0, hops);
  }
};

}  // namespace watchtest

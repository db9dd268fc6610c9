// Rounds of echo requests with growing hop limits to one destination, and
// the statistics of every hop. Runs on one thread; the probes themselves
// go out through a ProbeSender and come back through deliver().
#pragma once

#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "net/watch/watch_address.h"
#include "net/watch/watch_stats.h"

namespace net {

using WatchTime = std::chrono::steady_clock::time_point;

class WatchClock {
 public:
  virtual ~WatchClock() = default;
  virtual WatchTime now() const = 0;
};

struct ProbeRequest {
  uint64_t id = 0;
  int hop = 0;  // the hop limit it leaves with
  uint32_t timeoutMs = 0;
};

enum class AnswerKind {
  Reply,         // the destination's echo reply
  TimeExceeded,  // a router on the way
  Unreachable,   // a router or the destination refused it
  Lost           // no answer in time, or the echo could not be sent
};

struct ProbeAnswer {
  uint64_t id = 0;
  AnswerKind kind = AnswerKind::Lost;
  WatchAddress from;
  double rttMs = 0;
};

class ProbeSender {
 public:
  virtual ~ProbeSender() = default;
  // Must not call back into the engine before returning.
  virtual void send(const ProbeRequest& request) = 0;
};

class WatchEngine {
 public:
  static constexpr int kMaxHops = 30;
  static constexpr double kShortestIntervalS = 0.2;
  static constexpr double kLongestIntervalS = 60.0;
  // The ICMP helper sends at most this many echoes a second for a process.
  static constexpr double kHelperRatePerS = 100.0;
  static constexpr double kTimeoutFloorS = 2.0;
  // Hops probed past the farthest that answered while the destination's
  // distance is not known yet.
  static constexpr int kDiscoveryAhead = 10;

  WatchEngine(ProbeSender& sender, const WatchClock& clock);

  // Starts over, watching `target`; the first round leaves at once.
  void start(const WatchAddress& target);
  bool started() const { return started_; }
  // Started and not stopped.
  bool running() const { return started_ && !stopped_; }
  const WatchAddress& target() const { return target_; }

  // The interval asked for, clamped to its range; the one used may be
  // longer (effectiveIntervalS) so that the helper's rate is never passed.
  void setInterval(double seconds);
  double requestedIntervalS() const { return requested_; }
  double effectiveIntervalS() const;
  bool intervalRaised() const { return effectiveIntervalS() > requested_; }
  // For `hops` probes a round.
  static double shortestIntervalS(int hops);

  void pause();
  void resume();
  bool paused() const { return paused_; }
  // Forgets every statistic and the destination's distance; the watch goes
  // on (or stays paused) from a first round.
  void reset();
  // Stops for good: nothing is sent any more, and answers are discarded.
  void stop();

  // Judges probes whose time is up and sends a round when one is due.
  void poll();
  // When poll() has something to do next.
  WatchTime nextWake() const;
  void deliver(const ProbeAnswer& answer);

  // The rows: hops 1..destinationHop() once it is known, else every hop
  // probed so far.
  int rowCount() const;
  const HopStats& hop(int number) const { return hops_[static_cast<size_t>(number - 1)]; }
  int destinationHop() const { return destination_; }
  int64_t rounds() const { return rounds_; }
  uint64_t lateAnswers() const { return late_; }
  // Seconds since the watch (re)started, as the samples count time.
  double secondsSinceStart() const;
  WatchTime startedAt() const { return startedAt_; }
  std::vector<LossKind> lossKinds() const;

 private:
  struct InFlight {
    int hop;
    WatchTime sentAt;
    WatchTime deadline;
  };

  int hopsThisRound() const;
  void sendRound(WatchTime now);
  void expire(WatchTime now);
  void foundDestination(int hop);
  double seconds(WatchTime t) const;
  std::chrono::nanoseconds interval() const;
  std::chrono::nanoseconds timeout() const;

  ProbeSender& sender_;
  const WatchClock& clock_;
  WatchAddress target_;
  bool started_ = false, paused_ = false, stopped_ = false;
  double requested_ = 1.0;
  WatchTime startedAt_{}, nextRound_{};
  int destination_ = 0;  // 0 while not known
  int farthestAnswer_ = 0;
  int farthestSent_ = 0;
  int64_t rounds_ = 0;
  uint64_t late_ = 0;
  uint64_t nextId_ = 1;
  std::vector<HopStats> hops_;
  std::unordered_map<uint64_t, InFlight> inFlight_;
};

}  // namespace net

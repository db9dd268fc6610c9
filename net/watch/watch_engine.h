// Rounds of probes with growing hop limits to one destination, and the
// statistics of every hop. Runs on one thread; the probes themselves go out
// through a ProbeSender and come back through deliver(). A round's probes
// leave spread over the interval, one hop after the other, and the rounds
// follow the route as it changes: up to the destination while it answers,
// on to the farthest router that answered and a few hops more while it
// does not, and only up to a hop that reports the destination unreachable.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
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
};

enum class AnswerKind {
  Reply,         // the destination answered
  TimeExceeded,  // a router on the way
  Unreachable,   // a router or the destination refused it
  Lost,          // no answer in time, or an answer that is not the probe's
  NotSent        // it never left after all: neither sent nor lost
};

// Why a destination is unreachable, as the reporting hop said.
enum class UnreachableWhy { Network, Host, Protocol, Port, Prohibited, TooBig, Other };
// "network unreachable", "administratively prohibited", ...
const char* unreachableText(UnreachableWhy why);

struct ProbeAnswer {
  uint64_t id = 0;
  AnswerKind kind = AnswerKind::Lost;
  WatchAddress from;
  double rttMs = 0;
  UnreachableWhy why = UnreachableWhy::Other;  // with Unreachable
};

enum class SendResult {
  Sent,      // it left: it counts, answered or lost
  TryLater,  // held back by the pace of the process: it goes again shortly
  Failed     // it cannot leave: it counts for nothing
};

class ProbeSender {
 public:
  virtual ~ProbeSender() = default;
  // Neither may call back into the engine before returning.
  virtual SendResult send(const ProbeRequest& request) = 0;
  // The engine has given up on the probe: its answer would count for nothing.
  virtual void cancel(uint64_t id) = 0;
};

// The hop that reported the destination unreachable, and why.
struct RouteEnd {
  int hop = 0;
  WatchAddress from;
  UnreachableWhy why = UnreachableWhy::Other;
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
  // A probe held back by the pace goes again this much later.
  static constexpr std::chrono::milliseconds kRetryAfter{10};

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
  // After `rounds` rounds (0: no end) no other begins; a reset counts
  // afresh.
  void setRoundLimit(int64_t rounds) { roundLimit_ = rounds; }
  // Every round of the limit has been sent and every probe judged.
  bool roundsDone() const;

  // Judges probes whose time is up, starts a round when one is due and
  // sends the probes whose turn has come.
  void poll();
  // When poll() has something to do next.
  WatchTime nextWake() const;
  // When the next round begins (while not paused).
  WatchTime nextRoundAt() const { return nextRound_; }
  void deliver(const ProbeAnswer& answer);

  // The rows: hops 1..destinationHop() once it is known, else up to the
  // farthest hop that answered and one row for the silent hops after it.
  int rowCount() const;
  const HopStats& hop(int number) const { return hops_[static_cast<size_t>(number - 1)]; }
  // The destination's distance, or that of the hop that reports it
  // unreachable; 0 while neither is known.
  int destinationHop() const { return destination_; }
  // Set while the route ends at a hop that reports the destination
  // unreachable.
  const std::optional<RouteEnd>& unreachable() const { return unreachable_; }
  // Probes that could not leave (SendResult::Failed) since the start.
  uint64_t sendFailures() const { return sendFailures_; }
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
  struct Due {
    int hop;
    WatchTime at;
  };

  int hopsThisRound() const;
  bool roundsLeft() const { return roundLimit_ == 0 || rounds_ < roundLimit_; }
  void startRound(WatchTime now);
  void sendDue(WatchTime now);
  void expire(WatchTime now);
  void forget(std::unordered_map<uint64_t, InFlight>::iterator it);
  void dropAll();
  void foundDestination(int hop);
  void routeGrew();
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
  int64_t roundLimit_ = 0;
  uint64_t late_ = 0;
  uint64_t sendFailures_ = 0;
  uint64_t nextId_ = 1;
  std::optional<RouteEnd> unreachable_;
  std::vector<HopStats> hops_;
  std::deque<Due> due_;  // this round's probes not sent yet, in hop order
  std::unordered_map<uint64_t, InFlight> inFlight_;
};

}  // namespace net

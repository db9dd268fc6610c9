#include "net/watch/watch_engine.h"

#include <algorithm>
#include <cmath>

namespace net {

namespace {

std::chrono::nanoseconds toDuration(double seconds) {
  return std::chrono::nanoseconds(static_cast<int64_t>(std::llround(seconds * 1e9)));
}

}  // namespace

WatchEngine::WatchEngine(ProbeSender& sender, const WatchClock& clock)
    : sender_(sender), clock_(clock), hops_(kMaxHops) {}

void WatchEngine::start(const WatchAddress& target) {
  target_ = target;
  started_ = true;
  stopped_ = false;
  reset();
}

void WatchEngine::setInterval(double seconds) {
  if (!(seconds >= kShortestIntervalS)) seconds = kShortestIntervalS;  // NaN too
  requested_ = std::min(seconds, kLongestIntervalS);
  // A shorter interval takes effect from the round after the next one.
  const WatchTime now = clock_.now();
  if (nextRound_ > now + interval()) nextRound_ = now + interval();
}

double WatchEngine::shortestIntervalS(int hops) {
  return std::max(kShortestIntervalS, static_cast<double>(hops) / kHelperRatePerS);
}

double WatchEngine::effectiveIntervalS() const {
  return std::max(requested_, shortestIntervalS(hopsThisRound()));
}

std::chrono::nanoseconds WatchEngine::interval() const { return toDuration(effectiveIntervalS()); }

std::chrono::nanoseconds WatchEngine::timeout() const {
  return toDuration(std::max(kTimeoutFloorS, effectiveIntervalS()));
}

void WatchEngine::pause() { paused_ = true; }

void WatchEngine::resume() {
  if (!paused_) return;
  paused_ = false;
  nextRound_ = clock_.now();
}

void WatchEngine::reset() {
  for (HopStats& h : hops_) h = HopStats();
  inFlight_.clear();
  destination_ = farthestAnswer_ = farthestSent_ = 0;
  rounds_ = 0;
  late_ = 0;
  startedAt_ = nextRound_ = clock_.now();
}

void WatchEngine::stop() {
  stopped_ = true;
  inFlight_.clear();
}

int WatchEngine::hopsThisRound() const {
  if (destination_ > 0) return destination_;
  return std::min(kMaxHops, farthestAnswer_ + kDiscoveryAhead);
}

double WatchEngine::seconds(WatchTime t) const {
  return std::chrono::duration<double>(t - startedAt_).count();
}

double WatchEngine::secondsSinceStart() const { return seconds(clock_.now()); }

void WatchEngine::poll() {
  if (!started_ || stopped_) return;
  const WatchTime now = clock_.now();
  expire(now);
  if (paused_ || now < nextRound_) return;
  sendRound(now);
  // A watch that fell behind (a sleeping machine) starts afresh from now
  // rather than sending the rounds it missed all at once.
  nextRound_ += interval();
  if (nextRound_ <= now) nextRound_ = now + interval();
}

WatchTime WatchEngine::nextWake() const {
  WatchTime wake = WatchTime::max();
  if (!started_ || stopped_) return wake;
  if (!paused_) wake = nextRound_;
  for (const auto& [id, p] : inFlight_) wake = std::min(wake, p.deadline);
  return wake;
}

void WatchEngine::sendRound(WatchTime now) {
  const int hops = hopsThisRound();
  const auto wait = timeout();
  const auto timeoutMs =
      static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count());
  ++rounds_;
  farthestSent_ = std::max(farthestSent_, hops);
  for (int hop = 1; hop <= hops; ++hop) {
    const uint64_t id = nextId_++;
    hops_[static_cast<size_t>(hop - 1)].addSent();
    inFlight_[id] = InFlight{hop, now, now + wait};
    sender_.send(ProbeRequest{id, hop, timeoutMs});
  }
}

void WatchEngine::expire(WatchTime now) {
  for (auto it = inFlight_.begin(); it != inFlight_.end();) {
    if (destination_ > 0 && it->second.hop > destination_) {
      it = inFlight_.erase(it);
    } else if (it->second.deadline <= now) {
      hops_[static_cast<size_t>(it->second.hop - 1)].addLoss(seconds(it->second.sentAt));
      it = inFlight_.erase(it);
    } else {
      ++it;
    }
  }
}

void WatchEngine::deliver(const ProbeAnswer& answer) {
  if (stopped_) return;
  const WatchTime now = clock_.now();
  const auto it = inFlight_.find(answer.id);
  if (it == inFlight_.end()) {
    // Judged lost already, or sent before a reset: it counts for nothing.
    ++late_;
    return;
  }
  const InFlight probe = it->second;
  inFlight_.erase(it);
  if (destination_ > 0 && probe.hop > destination_) return;
  HopStats& stats = hops_[static_cast<size_t>(probe.hop - 1)];
  const double at = seconds(probe.sentAt);
  if (now > probe.deadline) {
    ++late_;
    stats.addLoss(at);
    return;
  }
  if (answer.kind == AnswerKind::Lost || answer.from.empty()) {
    stats.addLoss(at);
    return;
  }
  stats.addAnswer(at, answer.rttMs, answer.from);
  farthestAnswer_ = std::max(farthestAnswer_, probe.hop);
  if (answer.kind == AnswerKind::Reply && (destination_ == 0 || probe.hop < destination_))
    foundDestination(probe.hop);
}

void WatchEngine::foundDestination(int hop) {
  destination_ = hop;
  farthestAnswer_ = std::min(farthestAnswer_, hop);
  // Rows past the destination were the destination again: they go. Their
  // probes still under way end without counting (deliver and expire).
  for (size_t i = static_cast<size_t>(hop); i < hops_.size(); ++i) hops_[i] = HopStats();
}

int WatchEngine::rowCount() const {
  if (destination_ > 0) return destination_;
  return farthestSent_;
}

std::vector<LossKind> WatchEngine::lossKinds() const {
  std::vector<double> loss;
  for (int h = 1; h <= rowCount(); ++h) loss.push_back(hop(h).lossPercent());
  return classifyLoss(loss);
}

}  // namespace net

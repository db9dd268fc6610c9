#include "net/watch/watch_engine.h"

#include <algorithm>
#include <cmath>

namespace net {

namespace {

std::chrono::nanoseconds toDuration(double seconds) {
  return std::chrono::nanoseconds(static_cast<int64_t>(std::llround(seconds * 1e9)));
}

}  // namespace

const char* unreachableText(UnreachableWhy why) {
  switch (why) {
    case UnreachableWhy::Network:
      return "network unreachable";
    case UnreachableWhy::Host:
      return "host unreachable";
    case UnreachableWhy::Protocol:
      return "protocol unreachable";
    case UnreachableWhy::Port:
      return "port unreachable";
    case UnreachableWhy::Prohibited:
      return "administratively prohibited";
    case UnreachableWhy::TooBig:
      return "too big for a link";
    case UnreachableWhy::Other:
      break;
  }
  return "unreachable";
}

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

void WatchEngine::pause() {
  paused_ = true;
  // What is under way is still judged; what has not left stays home.
  due_.clear();
}

void WatchEngine::resume() {
  if (!paused_) return;
  paused_ = false;
  nextRound_ = clock_.now();
}

void WatchEngine::dropAll() {
  for (const auto& [id, p] : inFlight_) sender_.cancel(id);
  inFlight_.clear();
  due_.clear();
}

void WatchEngine::reset() {
  dropAll();
  for (HopStats& h : hops_) h = HopStats();
  destination_ = farthestAnswer_ = farthestSent_ = 0;
  unreachable_.reset();
  rounds_ = 0;
  late_ = 0;
  sendFailures_ = 0;
  startedAt_ = nextRound_ = clock_.now();
}

void WatchEngine::stop() {
  stopped_ = true;
  dropAll();
}

bool WatchEngine::roundsDone() const {
  return started_ && !roundsLeft() && due_.empty() && inFlight_.empty();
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
  if (!paused_ && roundsLeft() && now >= nextRound_) {
    startRound(now);
    // A watch that fell behind (a sleeping machine) starts afresh from now
    // rather than sending the rounds it missed all at once.
    nextRound_ += interval();
    if (nextRound_ <= now) nextRound_ = now + interval();
  }
  sendDue(now);
}

WatchTime WatchEngine::nextWake() const {
  WatchTime wake = WatchTime::max();
  if (!started_ || stopped_) return wake;
  if (!paused_ && roundsLeft()) wake = nextRound_;
  if (!due_.empty()) wake = std::min(wake, due_.front().at);
  for (const auto& [id, p] : inFlight_) wake = std::min(wake, p.deadline);
  return wake;
}

void WatchEngine::startRound(WatchTime now) {
  // Probes of the last round that the pace still held back are dropped:
  // they never left, so they count neither way.
  due_.clear();
  const int hops = hopsThisRound();
  ++rounds_;
  farthestSent_ = std::max(farthestSent_, hops);
  // Spread over the interval: a burst would queue at the first links and
  // time the near hops by the wait behind their neighbours' probes.
  const auto gap = interval() / hops;
  for (int hop = 1; hop <= hops; ++hop) due_.push_back({hop, now + gap * (hop - 1)});
}

void WatchEngine::sendDue(WatchTime now) {
  while (!due_.empty() && due_.front().at <= now) {
    const int hop = due_.front().hop;
    // Past a destination found since the round began: nothing to learn.
    if (destination_ > 0 && hop > destination_) {
      due_.pop_front();
      continue;
    }
    const uint64_t id = nextId_++;
    const SendResult result = sender_.send(ProbeRequest{id, hop});
    if (result == SendResult::TryLater) {
      // The rest of the round waits behind it, in order.
      due_.front().at = now + kRetryAfter;
      return;
    }
    due_.pop_front();
    if (result == SendResult::Failed) {
      ++sendFailures_;
      continue;
    }
    hops_[static_cast<size_t>(hop - 1)].addSent();
    inFlight_[id] = InFlight{hop, now, now + timeout()};
  }
}

void WatchEngine::forget(std::unordered_map<uint64_t, InFlight>::iterator it) {
  sender_.cancel(it->first);
  inFlight_.erase(it);
}

void WatchEngine::expire(WatchTime now) {
  for (auto it = inFlight_.begin(); it != inFlight_.end();) {
    const auto next = std::next(it);
    if (destination_ > 0 && it->second.hop > destination_) {
      forget(it);
    } else if (it->second.deadline <= now) {
      hops_[static_cast<size_t>(it->second.hop - 1)].addLoss(seconds(it->second.sentAt));
      forget(it);
    }
    it = next;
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
  if (answer.kind == AnswerKind::NotSent) {
    stats.withdrawSent();
    ++sendFailures_;
    return;
  }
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
  const bool atOrBefore = destination_ == 0 || probe.hop <= destination_;
  switch (answer.kind) {
    case AnswerKind::Reply:
      if (atOrBefore && (probe.hop < destination_ || destination_ == 0 || unreachable_)) {
        unreachable_.reset();
        foundDestination(probe.hop);
      }
      break;
    case AnswerKind::Unreachable:
      if (atOrBefore && (!unreachable_ || probe.hop <= unreachable_->hop)) {
        unreachable_ = RouteEnd{probe.hop, answer.from, answer.why};
        foundDestination(probe.hop);
      }
      break;
    case AnswerKind::TimeExceeded:
      // A router where the route used to end: it goes on farther now.
      if (destination_ > 0 && probe.hop >= destination_) routeGrew();
      break;
    case AnswerKind::Lost:
    case AnswerKind::NotSent:
      break;
  }
}

void WatchEngine::foundDestination(int hop) {
  destination_ = hop;
  farthestAnswer_ = std::min(farthestAnswer_, hop);
  // Rows past the destination were the destination again: they go. Their
  // probes still under way end without counting (deliver and expire).
  for (size_t i = static_cast<size_t>(hop); i < hops_.size(); ++i) hops_[i] = HopStats();
}

void WatchEngine::routeGrew() {
  // The rounds look past the old end again, from the next one on.
  destination_ = 0;
  unreachable_.reset();
}

int WatchEngine::rowCount() const {
  if (destination_ > 0) return destination_;
  return std::min(farthestSent_, farthestAnswer_ + 1);
}

std::vector<LossKind> WatchEngine::lossKinds() const {
  std::vector<LossCount> loss;
  for (int h = 1; h <= rowCount(); ++h)
    loss.push_back({hop(h).lost(), hop(h).received() + hop(h).lost()});
  return classifyLoss(loss);
}

}  // namespace net

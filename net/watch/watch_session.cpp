/*
 * Runs one watch by joining the engine, which decides what to probe, to the platform's prober,
 * which does the sending. The engine calls back through send() and cancel(); answers return
 * through readReady(), which translates each one, delivers it to the engine and asks for the
 * sender's name. The request's id travels as the probe's token and comes back with the answer,
 * which ties the two together. start() opens a prober for the target's family and stop() drops it;
 * in between, a missing prober makes send() fail and readReady() find nothing.
 */
#include "net/watch/watch_session.h"

#include <cerrno>
#include <cstring>
#include <random>

namespace net {

namespace {

// The copy is as long as the platform's array and the one in watchAddress() as long as ours, so
// the two arrays must stay equal in size.
platform::ProbeAddress probeAddress(const WatchAddress& a) {
  platform::ProbeAddress p;
  p.family = a.family;
  std::memcpy(p.bytes, a.bytes.data(), sizeof p.bytes);
  p.zone = a.scope;
  return p;
}

WatchAddress watchAddress(const platform::ProbeAddress& p) {
  WatchAddress a;
  // Any family but the two IP ones means that no sender is known, and the default address is
  // returned for it.
  if (p.family != platform::AF_INET_ && p.family != platform::AF_INET6_) return a;
  a.family = p.family;
  std::memcpy(a.bytes.data(), p.bytes, a.bytes.size());
  return a;
}

}  // namespace

// The family has to be known because the same numbers differ between the two: code 1 is Host under
// IPv4's type 3 but Prohibited under IPv6's type 1. Types and codes not listed fall to Other.
UnreachableWhy unreachableWhy(int32_t family, uint8_t type, uint8_t code) {
  using W = UnreachableWhy;
  if (family == platform::AF_INET6_) {
    if (type == 2) return W::TooBig;  // packet too big
    if (type != 1) return W::Other;
    switch (code) {
      case 0:
        return W::Network;  // no route
      case 1:
      case 5:
      case 6:
        return W::Prohibited;  // by policy, or a reject route
      case 3:
        return W::Host;  // address unreachable
      case 4:
        return W::Port;
      default:
        return W::Other;
    }
  }
  if (type != 3) return W::Other;
  switch (code) {
    case 0:
    case 6:
      return W::Network;
    case 1:
    case 7:
      return W::Host;
    case 2:
      return W::Protocol;
    case 3:
      return W::Port;
    case 4:
      return W::TooBig;
    case 9:
    case 10:
    case 13:
      return W::Prohibited;
    default:
      return W::Other;
  }
}

WatchSession::WatchSession(const platform::Platform& layer, const WatchClock& clock,
                           platform::HWND hwnd)
    : probes_(layer.probes),
      engine_(*this, clock),
      lookups_(layer.lookups, hwnd),
      lookupApi_(layer.lookups),
      hwnd_(hwnd),
      clock_(clock),
      mtu_(layer.probes, clock) {}

namespace {

// Every time handed to the AsnLookups comes from here, so that its want() and poll() share one
// time base.
double secondsOf(const WatchClock& clock) {
  return std::chrono::duration<double>(clock.now().time_since_epoch()).count();
}

}  // namespace

void WatchSession::setAsn(bool on) {
  if (!on) {
    asn_.reset();
    return;
  }
  // Already on: the object is kept, along with whatever it has gathered.
  if (asn_) return;
  asn_ = std::make_unique<AsnLookups>(lookupApi_, hwnd_);
  // The addresses heard so far, so that switching it on mid-watch fills
  // every row.
  for (const ResponderRow* r : engine_.responders().rows())
    asn_->want(r->address, secondsOf(clock_));
}

bool WatchSession::pollAsn() { return asn_ && asn_->poll(secondsOf(clock_)); }

WatchSession::~WatchSession() { stop(); }

void WatchSession::start(const WatchAddress& target) {
  stop();
  openError_ = 0;
  // Above the ports Linux hands out on its own (32768-60999 by default)
  // would clash less, but few are left there: any of the dynamic range.
  std::random_device random;
  // The upper bound leaves room for kFlowPorts above the base, so adding an offset up to that many
  // still fits in 16 bits.
  flowBase_ =
      static_cast<uint16_t>(std::uniform_int_distribution<int>(49152, 65535 - kFlowPorts)(random));
  probesSent_ = 0;
  if (!probes_) {
    state_ = ProberState::NoProbes;
  } else {
    // The prober is opened before the engine starts, so that it is in place for the first send. If
    // opening fails the engine starts all the same, and state_ and openError_ tell why no probe
    // leaves.
    prober_ = probes_->openProber(protocol_.kind, target.family, &openError_);
    state_ = prober_                                       ? ProberState::Open
             : openError_ == EACCES || openError_ == EPERM ? ProberState::Refused
                                                           : ProberState::OpenFailed;
  }
  engine_.start(target);
  mtu_.start(target);
}

void WatchSession::stop() {
  // The engine stops while the prober still exists, so any cancel() it makes on the way can reach
  // it.
  engine_.stop();
  mtu_.stop();
  if (prober_) prober_->cancelAll();
  prober_.reset();
}

std::vector<platform::ProbeFd> WatchSession::pollFds() const {
  std::vector<platform::ProbeFd> fds =
      prober_ ? prober_->pollFds() : std::vector<platform::ProbeFd>{};
  for (const platform::ProbeFd& f : mtu_.pollFds()) fds.push_back(f);
  return fds;
}

bool WatchSession::readReady() {
  if (!prober_) return false;
  bool any = false;
  for (const platform::ProbeAnswer& a : prober_->readReady()) {
    const ProbeAnswer answer = answerOf(a);
    engine_.deliver(answer);
    // An answer without a sender, such as a probe that was never sent, has no address to look up,
    // but it still went to the engine and counts for the return value.
    if (!answer.from.empty()) {
      lookups_.wantName(answer.from);
      if (asn_) asn_->want(answer.from, secondsOf(clock_));
    }
    any = true;
  }
  return any;
}

ProbeAnswer WatchSession::answerOf(const platform::ProbeAnswer& a) const {
  using O = platform::ProbeOutcome;
  ProbeAnswer r;
  r.id = a.token;
  r.from = watchAddress(a.source);
  // Microseconds to milliseconds: 12345 becomes 12.345.
  r.rttMs = static_cast<double>(a.rttUs) / 1000.0;
  switch (a.outcome) {
    case O::Reached:
      // The destination's answer comes from the destination; anything else
      // claiming it is not ours to count.
      r.kind = r.from.sameHost(engine_.target()) ? AnswerKind::Reply : AnswerKind::Lost;
      break;
    case O::TimeExceeded:
      r.kind = AnswerKind::TimeExceeded;
      break;
    case O::Unreachable:
      r.kind = AnswerKind::Unreachable;
      r.why = unreachableWhy(engine_.target().family, a.icmpType, a.icmpCode);
      break;
    case O::FragmentationNeeded:
      r.kind = AnswerKind::Unreachable;
      r.why = UnreachableWhy::TooBig;
      break;
    case O::SendFailed:
    // Neither outcome says anything about the path, so they are kept apart from Lost.
    case O::Cancelled:
      r.kind = AnswerKind::NotSent;
      break;
  }
  return r;
}

// Turns the engine's request into the platform's. The port and flow are worked out per probe from
// the protocol, the hop and the number sent so far.
SendResult WatchSession::send(const ProbeRequest& request) {
  if (!prober_) return SendResult::Failed;
  platform::ProbeRequest p;
  p.kind = protocol_.kind;
  p.destination = probeAddress(engine_.target());
  p.hopLimit = request.hop;
  p.port = probePort(protocol_, request.hop);
  p.flow = probeFlow(protocol_.kind, flow_, request.hop, probesSent_, flowBase_);
  p.token = request.id;
  const int error = prober_->send(p);
  if (error == 0) {
    // Counted only once the probe has left, so a failed attempt does not use up a number and the
    // next call works its flow out from the same count.
    ++probesSent_;
    return SendResult::Sent;
  }
  // A full socket is a passing state, reported apart from real failures so that the engine can
  // tell the two apart.
  if (error == EWOULDBLOCK || error == EAGAIN) return SendResult::TryLater;
  return SendResult::Failed;
}

void WatchSession::cancel(uint64_t id) {
  if (prober_) prober_->cancel(id);
}

}  // namespace net

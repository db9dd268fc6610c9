/*
 * Plays the network for probing code: send() asks the route what a probe gets back, stores the
 * answer with the time it falls due, and signals an eventfd; readReady() then hands out what the
 * clock has reached. A token joins underway_ on sending and leaves it on answer or cancellation,
 * which decides whether a queued answer still counts. Probers share the clock, pace and records of
 * the FakeProbeApi that opened them and unregister from it when destroyed, so it must outlive
 * them.
 */
#include "tests/mock/fake_prober.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace fake {

using platform::ProbeAnswer;
using platform::ProbeOutcome;
using platform::ProbeRequest;

namespace {

constexpr double kPacePerS = 100;
constexpr double kBurst = 30;

}  // namespace

platform::ProbeAddress LineRoute::router(int family, int hop) {
  platform::ProbeAddress a;
  a.family = family;
  if (family == platform::AF_INET6_) {
    a.bytes[0] = 0xfd;
    // Bytes 2 and 3 form the second IPv6 group, so hop 3 gives fd00:3::1. The cast keeps hops
    // distinct only up to 255.
    a.bytes[3] = static_cast<uint8_t>(hop);
    a.bytes[15] = 1;
  } else {
    a.bytes[0] = 10;
    a.bytes[2] = static_cast<uint8_t>(hop);
    a.bytes[3] = 1;
  }
  return a;
}

std::optional<ProbeAnswer> LineRoute::operator()(const ProbeRequest& r) const {
  // Limits past the destination count as the destination: with destination 4, a limit of 9 is
  // answered from hop 4 after 4000 us plus extraUs. A silent destination therefore silences every
  // higher limit too.
  const int hop = std::min(r.hopLimit, destination);
  if (silent.count(hop)) return std::nullopt;
  ProbeAnswer a;
  a.rttUs = hop * 1000 + extraUs;
  // Tested before arrival, so it wins when both name the same hop. With unreachableAt 3 and
  // destination 4, limits 3 and up all get router 3's answer after 3000 us plus extraUs. A value
  // beyond the destination has no effect, since hop is capped there.
  if (unreachableAt > 0 && hop >= unreachableAt) {
    a.outcome = ProbeOutcome::Unreachable;
    a.source = router(r.destination.family, unreachableAt);
    a.rttUs = unreachableAt * 1000 + extraUs;
    const bool six = r.destination.family == platform::AF_INET6_;
    // Destination unreachable is type 1 in ICMPv6 and type 3 in ICMPv4.
    a.icmpType = six ? 1 : 3;
    a.icmpCode = unreachableCode;
  } else if (hop >= destination) {
    a.outcome = ProbeOutcome::Reached;
    a.source = r.destination;
    a.tcpRefused = r.kind == platform::ProbeKind::TcpSyn;
  } else {
    a.outcome = ProbeOutcome::TimeExceeded;
    a.source = router(r.destination.family, hop);
  }
  return a;
}

class FakeProbeApi::Prober : public platform::Prober {
 public:
  Prober(FakeProbeApi& api, platform::ProbeKind kind, int family)
      : api_(api), kind_(kind), family_(family), fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    api_.live_.insert(this);
  }
  ~Prober() override {
    api_.live_.erase(this);
    if (fd_ >= 0) close(fd_);
  }

  std::vector<platform::ProbeFd> pollFds() const override { return {{fd_, false}}; }

  int send(const ProbeRequest& request) override {
    // These checks come before the pace, so a mismatched or failing send uses up no token.
    if (request.kind != kind_ || request.destination.family != family_) return EINVAL;
    if (api_.sendError != 0) return api_.sendError;
    if (api_.paced && !api_.takeToken()) {
      ++api_.held;
      return EWOULDBLOCK;
    }
    if (api_.record) api_.sent.push_back(request);
    const auto sentAt = api_.clock_.now();
    // Entered before the route is asked: a probe met with silence stays under way until it is
    // cancelled.
    underway_.insert(request.token);
    if (const auto a = api_.route ? api_.route(request) : LineRoute{}(request)) {
      ProbeAnswer answer = *a;
      answer.token = request.token;
      // Only the due time drops to zero; the answer still reports the route's round trip.
      const auto rtt = std::chrono::microseconds(api_.immediate ? 0 : answer.rttUs);
      queue_.push_back({sentAt + rtt, answer});
    }
    // Ready at once whatever the clock says, so that the event loop calls
    // readReady() as it would for a real prober; what is not due yet stays.
    signal();
    return 0;
  }

  // One read resets the eventfd however many signals were written, and being non-blocking it
  // returns at once when there were none. Pushed answers come first, checked against neither clock
  // nor token. Answers not yet due stay queued without a new signal, so a later call has to
  // collect them.
  std::vector<ProbeAnswer> readReady() override {
    uint64_t drained = 0;
    [[maybe_unused]] const auto n = read(fd_, &drained, sizeof drained);
    std::vector<ProbeAnswer> out;
    out.swap(pushed_);
    const auto now = api_.clock_.now();
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (it->first > now) {
        ++it;
        continue;
      }
      // A cancelled probe's answer is dropped here once due. Answers leave in sending order, not
      // by due time.
      if (underway_.erase(it->second.token)) out.push_back(it->second);
      it = queue_.erase(it);
    }
    return out;
  }

  void cancel(uint64_t token) override {
    // The erase stands first so that cancelling works with recording off, and an unknown token is
    // not recorded.
    if (underway_.erase(token) && api_.record) api_.cancelled.push_back(token);
  }
  void cancelAll() override {
    if (api_.record)
      api_.cancelled.insert(api_.cancelled.end(), underway_.begin(), underway_.end());
    underway_.clear();
    queue_.clear();
  }
  platform::HelperEndings helperEndings() const override { return api_.helperEndings; }

  void push(const ProbeAnswer& a) {
    pushed_.push_back(a);
    signal();
  }
  size_t underway() const { return underway_.size(); }

 private:
  void signal() {
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = write(fd_, &one, sizeof one);
  }

  FakeProbeApi& api_;
  const platform::ProbeKind kind_;
  const int family_;
  const int fd_;
  std::set<uint64_t> underway_;
  std::vector<std::pair<net::WatchTime, ProbeAnswer>> queue_;
  std::vector<ProbeAnswer> pushed_;
};

FakeProbeApi::FakeProbeApi(const net::WatchClock& clock) : clock_(clock), refilled_(clock.now()) {}

FakeProbeApi::~FakeProbeApi() = default;

std::unique_ptr<platform::Prober> FakeProbeApi::openProber(platform::ProbeKind kind, int family,
                                                           int* error) {
  const auto refused = openErrors.find(kind);
  if (refused != openErrors.end() && refused->second != 0) {
    if (error) *error = refused->second;
    return nullptr;
  }
  ++opened;
  return std::make_unique<Prober>(*this, kind, family);
}

bool FakeProbeApi::takeToken() {
  const auto now = clock_.now();
  // Time since the last call becomes tokens, fractions included: 50 ms adds 5, and a long pause
  // still stops at 30. refilled_ moves even when the send is refused, so no interval is credited
  // twice.
  tokens_ = std::min(kBurst,
                     tokens_ + std::chrono::duration<double>(now - refilled_).count() * kPacePerS);
  refilled_ = now;
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

size_t FakeProbeApi::underway() const {
  size_t n = 0;
  for (const Prober* p : live_) n += p->underway();
  return n;
}

void FakeProbeApi::pushToAll(const ProbeAnswer& answer) {
  for (Prober* p : live_) p->push(answer);
}

}  // namespace fake

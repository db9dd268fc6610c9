/*
 * Drives a PathMtuSearch with real UDP probes: the search decides hop and size, and this code
 * sends, waits and reports back what came. start() opens a prober and sends the first probe; after
 * that the owner calls poll() repeatedly, which feeds answers or a timeout to the search and sends
 * the next. prober_ and search_ are set and cleared together, and underWay_ holds the rule of one
 * probe at a time.
 */
#include "net/watch/path_mtu_probe.h"

#include <cerrno>
#include <cstring>

#include "net/watch/watch_protocol.h"

namespace net {

PathMtuProbe::PathMtuProbe(platform::ProbeApi* probes, const WatchClock& clock)
    : probes_(probes), clock_(clock) {}

PathMtuProbe::~PathMtuProbe() { stop(); }

// Without a probe API, a target or a prober that opens, no search is made, and text() stays empty.
void PathMtuProbe::start(const WatchAddress& target) {
  stop();
  if (!probes_ || target.empty()) return;
  int error = 0;
  prober_ = probes_->openProber(platform::ProbeKind::Udp, target.family, &error);
  if (!prober_) return;
  target_ = platform::ProbeAddress{};
  target_.family = target.family;
  std::memcpy(target_.bytes, target.bytes.data(), sizeof target_.bytes);
  target_.zone = target.scope;
  search_.emplace(kFirstLinkMtu, target.family == platform::AF_INET6_);
  send();
}

// Probes are cancelled before their prober goes. token_ is kept, so a later search does not reuse
// an earlier number.
void PathMtuProbe::stop() {
  if (prober_) prober_->cancelAll();
  prober_.reset();
  search_.reset();
  underWay_ = false;
}

std::vector<platform::ProbeFd> PathMtuProbe::pollFds() const {
  return prober_ ? prober_->pollFds() : std::vector<platform::ProbeFd>{};
}

void PathMtuProbe::send() {
  if (!prober_ || !search_ || underWay_) return;
  const auto next = search_->next();
  if (!next) return;
  platform::ProbeRequest r;
  r.kind = platform::ProbeKind::Udp;
  r.destination = target_;
  r.hopLimit = next->hop;
  r.port = probePort(withDefaultPort(platform::ProbeKind::Udp), next->hop);
  // The size fits 16 bits: it starts at 1500 and the search only lowers it.
  r.size = static_cast<uint16_t>(next->size);
  r.dontFragment = true;
  r.token = ++token_;
  // EWOULDBLOCK and EAGAIN leave the search untouched, so the same hop and size are tried again at
  // a later turn.
  const int error = prober_->send(r);
  if (error == 0) {
    underWay_ = true;
    sentAt_ = clock_.now();
  } else if (error == EMSGSIZE) {
    // Larger than the first link itself: the next common size.
    search_->answer(MtuAnswer::TooBig, 0);
  } else if (error != EWOULDBLOCK && error != EAGAIN) {
    search_->answer(MtuAnswer::Unreachable);  // it cannot go on
  }
}

// True only for the call during which the search goes from running to done, not for those after
// it.
bool PathMtuProbe::poll() {
  if (!prober_ || !search_) return false;
  const bool wasDone = search_->done();
  using O = platform::ProbeOutcome;
  for (const platform::ProbeAnswer& a : prober_->readReady()) {
    // An answer counts only for the probe now awaited; one for a probe already given up is
    // skipped.
    if (!underWay_ || a.token != token_) continue;
    underWay_ = false;
    switch (a.outcome) {
      case O::TimeExceeded:
        search_->answer(MtuAnswer::PassedHop);
        break;
      case O::Reached:
        search_->answer(MtuAnswer::Reached);
        break;
      case O::FragmentationNeeded:
        search_->answer(MtuAnswer::TooBig, static_cast<int>(a.mtu));
        break;
      case O::Unreachable:
        search_->answer(MtuAnswer::Unreachable);
        break;
      case O::SendFailed:
      case O::Cancelled:
        search_->answer(MtuAnswer::Lost);
        break;
    }
  }
  // A silent hop gets three tries in the search, so it takes about 6 seconds before the next hop
  // is probed.
  if (underWay_ && clock_.now() - sentAt_ >= kWait) {
    prober_->cancel(token_);
    underWay_ = false;
    search_->answer(MtuAnswer::Lost);
  }
  // Several steps may come at once: each sends the next at its turn.
  for (int step = 0; step < 4 && !underWay_ && !search_->done(); ++step) send();
  return !wasDone && search_->done();
}

// Done also covers a search that was refused or ran past its last hop; the size is then the one it
// had come down to.
std::optional<int> PathMtuProbe::mtu() const {
  if (!search_ || !search_->done()) return std::nullopt;
  return search_->mtu();
}

std::string PathMtuProbe::text() const { return search_ ? search_->text() : std::string(); }

}  // namespace net

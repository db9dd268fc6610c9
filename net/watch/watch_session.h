// One watch's probes and what it learns from them: the engine, the prober
// it sends through and the lookups of the names that answer. Everything
// runs on the caller's thread; the caller watches pollFds() and calls
// readReady() when one is ready, and poll() at engine().nextWake().
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "net/watch/asn_lookups.h"
#include "net/watch/path_mtu_probe.h"
#include "net/watch/watch_engine.h"
#include "net/watch/watch_flow.h"
#include "net/watch/watch_lookups.h"
#include "net/watch/watch_protocol.h"
#include "platform/platform.h"

namespace net {

// Whether the prober could be opened for the watched address's family.
enum class ProberState {
  None,        // no watch started yet
  Open,        // probes leave
  NoProbes,    // the layer has no probe interface at all
  Refused,     // not allowed to this user (ICMP without privilege)
  OpenFailed,  // any other reason; see proberError()
};

class WatchSession : private ProbeSender {
 public:
  // `hwnd` is the window the lookups' completions are addressed to.
  WatchSession(const platform::Platform& layer, const WatchClock& clock, platform::HWND hwnd);
  ~WatchSession() override;
  WatchSession(const WatchSession&) = delete;
  WatchSession& operator=(const WatchSession&) = delete;

  // Takes effect from the next start().
  void setProtocol(const WatchProtocol& protocol) { protocol_ = protocol; }
  const WatchProtocol& protocol() const { return protocol_; }
  void setFlow(WatchFlow flow) { flow_ = flow; }
  WatchFlow flow() const { return flow_; }
  // AS numbers of the addresses that answer, asked of the IP-to-ASN
  // service's DNS names while on; off, none are asked and none kept.
  void setAsn(bool on);
  const AsnLookups* asn() const { return asn_.get(); }
  // Takes the AS lookups' completions; true when a cell changed.
  bool pollAsn();
  // The path MTU search, begun at each start; again after a route change.
  const PathMtuProbe& pathMtu() const { return mtu_; }
  void searchPathMtu() { mtu_.start(engine_.target()); }
  // True when the search has just ended.
  bool pollPathMtu() { return mtu_.poll(); }

  // Ends what was under way and watches `target` afresh.
  void start(const WatchAddress& target);
  // Cancels every probe at once and closes the prober; the statistics stay.
  void stop();

  ProberState proberState() const { return state_; }
  int proberError() const { return openError_; }
  // The ends of the prober's ICMP helper during this watch.
  platform::HelperEndings helperEndings() const {
    return prober_ ? prober_->helperEndings() : platform::HelperEndings{};
  }

  // What to watch; it may change after start(), stop(), readReady() and poll().
  std::vector<platform::ProbeFd> pollFds() const;
  // Takes every answer that has come; true when any reached the engine.
  bool readReady();
  // The engine's due work: time-outs, a round, the next probes.
  void poll() { engine_.poll(); }

  WatchEngine& engine() { return engine_; }
  const WatchEngine& engine() const { return engine_; }
  WatchLookups& lookups() { return lookups_; }
  const WatchLookups& lookups() const { return lookups_; }

 private:
  SendResult send(const ProbeRequest& request) override;
  void cancel(uint64_t id) override;
  ProbeAnswer answerOf(const platform::ProbeAnswer& a) const;

  platform::ProbeApi* probes_;
  WatchProtocol protocol_;
  WatchFlow flow_ = WatchFlow::Varying;
  uint16_t flowBase_ = 0;  // drawn at each start, so that two watches differ
  uint64_t probesSent_ = 0;
  ProberState state_ = ProberState::None;
  int openError_ = 0;
  std::unique_ptr<platform::Prober> prober_;
  WatchEngine engine_;
  WatchLookups lookups_;
  platform::LookupApi& lookupApi_;
  platform::HWND hwnd_;
  const WatchClock& clock_;
  std::unique_ptr<AsnLookups> asn_;
  PathMtuProbe mtu_;
};

// What an ICMP destination-unreachable report's type and code say, for
// either family (AF_INET_ or AF_INET6_ of the layer).
UnreachableWhy unreachableWhy(int32_t family, uint8_t type, uint8_t code);

}  // namespace net

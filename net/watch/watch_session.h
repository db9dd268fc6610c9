// One watch's probes and what it learns from them: the engine, the prober
// it sends through and the lookups of the names that answer. Everything
// runs on the caller's thread; the caller watches pollFds() and calls
// readReady() when one is ready, and poll() at engine().nextWake().
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "net/watch/watch_engine.h"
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
  ProberState state_ = ProberState::None;
  int openError_ = 0;
  std::unique_ptr<platform::Prober> prober_;
  WatchEngine engine_;
  WatchLookups lookups_;
};

// What an ICMP destination-unreachable report's type and code say, for
// either family (AF_INET_ or AF_INET6_ of the layer).
UnreachableWhy unreachableWhy(int32_t family, uint8_t type, uint8_t code);

}  // namespace net

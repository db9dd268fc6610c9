// A scriptable stand-in for the probe interface, on a clock the test
// moves. `route` says what each probe gets back and after how long; the
// answer comes out of readReady() once the clock has reached it, and only
// while its probe is under way (not cancelled, not answered), as the real
// probers keep to their own answers. Sends keep the process's pace, 100 a
// second in bursts of 30, on the same clock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "net/watch/watch_engine.h"
#include "platform/probe_api.h"

namespace fake {

// A line of routers: router k answers from 10.0.k.1 (fd00:k::1 over IPv6)
// in k ms, the destination at and past hop `destination` in that many ms.
struct LineRoute {
  int destination = 4;
  std::set<int> silent;         // hops that never answer
  int unreachableAt = 0;        // this hop reports the destination unreachable
  uint8_t unreachableCode = 1;  // host unreachable (IPv4), admin prohibited (IPv6)
  int64_t extraUs = 0;          // added to every round trip

  static platform::ProbeAddress router(int family, int hop);
  std::optional<platform::ProbeAnswer> operator()(const platform::ProbeRequest& r) const;
};

class FakeProbeApi : public platform::ProbeApi {
 public:
  explicit FakeProbeApi(const net::WatchClock& clock);
  ~FakeProbeApi() override;

  // What a probe gets back, nullopt for silence. The default is LineRoute{}.
  std::function<std::optional<platform::ProbeAnswer>(const platform::ProbeRequest&)> route;
  // openProber fails with this errno for the kind (EACCES for ICMP, say).
  std::map<platform::ProbeKind, int> openErrors;
  // send() fails with this errno when it is not 0.
  int sendError = 0;
  bool paced = true;
  // Answers are ready the moment their probe leaves, whatever their round
  // trip says: for tests that move the clock only from round to round.
  bool immediate = false;
  // What every prober says of its ICMP helper's ends.
  platform::HelperEndings helperEndings;
  // Keeps `sent` and `cancelled`; off for long runs, whose memory is measured.
  bool record = true;

  std::unique_ptr<platform::Prober> openProber(platform::ProbeKind kind, int family,
                                               int* error) override;

  // --- what happened ------------------------------------------------------
  std::vector<platform::ProbeRequest> sent;  // every probe that left
  std::vector<uint64_t> cancelled;           // tokens cancelled while under way
  int held = 0;                              // sends turned away by the pace
  int opened = 0;
  int open() const { return static_cast<int>(live_.size()); }
  // Probes under way in every open prober.
  size_t underway() const;
  // Hands `answer` to the next readReady() of every open prober, as though
  // it matched a probe of theirs: for answers a watch no longer waits for.
  void pushToAll(const platform::ProbeAnswer& answer);

 private:
  class Prober;
  friend class Prober;
  bool takeToken();

  const net::WatchClock& clock_;
  std::set<Prober*> live_;
  double tokens_ = 30;
  net::WatchTime refilled_{};
};

}  // namespace fake

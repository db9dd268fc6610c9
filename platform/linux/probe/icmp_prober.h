// ICMP echo probes over the process's ICMP endpoints (a raw socket, an
// unprivileged ping socket or the helper, whichever this user may have),
// behind the probe interface. One endpoint per prober, opened apart, under
// an identifier of the prober's own and a sequence number per probe: an
// answer counts only when it carries or quotes both, comes from or quotes
// the probe's destination, and its probe is still under way.
//
// The endpoint puts its own identifier on the wire, so the flow does not
// reach it: every probe of a prober hashes alike. Round trips are measured
// on our side, as the endpoints give no kernel stamps.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "platform/probe_api.h"

namespace platform {

class IcmpEndpoint;

class IcmpProber : public Prober {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kLongestWait{60};
  static constexpr size_t kMostUnderWay = 256;

  // nullptr with *error set: EACCES where no kind of endpoint is allowed.
  static std::unique_ptr<Prober> open(int family, int* error);
  // Over an endpoint already open (the tests choose its kind).
  IcmpProber(std::unique_ptr<IcmpEndpoint> endpoint, uint16_t identifier);
  ~IcmpProber() override;
  IcmpProber(const IcmpProber&) = delete;
  IcmpProber& operator=(const IcmpProber&) = delete;

  std::vector<ProbeFd> pollFds() const override;
  int send(const ProbeRequest& request) override;
  std::vector<ProbeAnswer> readReady() override;
  void cancel(uint64_t token) override;
  void cancelAll() override;
  HelperEndings helperEndings() const override;

 private:
  struct UnderWay {
    uint16_t sequence;
    ProbeRequest request;
    Clock::time_point sentAt;
    uint64_t helperEndsBefore;  // the helper's ends counted before it left
  };
  // What an answer says and which probe it names.
  struct Heard {
    uint16_t identifier = 0, sequence = 0;
    ProbeAddress about;  // the echo's destination, as sent or as quoted
    ProbeAnswer answer;
  };
  bool parse(const uint8_t* message, size_t len, const ProbeAddress& from, Heard* heard) const;
  void take(const Heard& heard, std::vector<ProbeAnswer>* answers);
  int check(const ProbeRequest& request) const;
  // The probes under way when the helper ended, answered as failed.
  void failWithTheHelper(std::vector<ProbeAnswer>* answers);

  std::unique_ptr<IcmpEndpoint> endpoint_;
  int family_;
  uint16_t identifier_;
  uint16_t nextSequence_ = 1;
  std::vector<UnderWay> underWay_;
  bool viaHelper_;
  HelperEndings helperAtOpen_;  // the process's count when the prober opened
};

}  // namespace platform

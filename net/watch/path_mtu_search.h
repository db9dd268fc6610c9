// The path MTU, found as tracepath finds it: probes that forbid
// fragmenting go out hop by hop at the largest size still possible, and
// every "fragmentation needed" or "packet too big" on the way lowers that
// size to what the router said. The search ends when the destination
// answers, or past the last hop.
#pragma once

#include <optional>
#include <string>

namespace net {

enum class MtuAnswer {
  PassedHop,    // a router's time exceeded: the probe fit up to there
  Reached,      // the destination answered, or refused the port
  TooBig,       // fragmentation needed / packet too big, with the MTU said
  Lost,         // no answer in time
  Unreachable,  // refused on the way: the search cannot go on
};

class PathMtuSearch {
 public:
  struct Probe {
    int hop = 0;
    int size = 0;  // the whole IP packet, in bytes
  };

  // `firstLinkMtu` is the MTU of the link the probes leave by; `ipv6` sets
  // the least MTU a router may claim (1280, or Linux's 552 for IPv4), so
  // that a forged answer cannot shrink the probes without end.
  PathMtuSearch(int firstLinkMtu, bool ipv6, int maxHops = 30);

  // Begins again, after the route changed.
  void restart(int firstLinkMtu);

  // The probe to send next, or nothing once the search is over.
  std::optional<Probe> next() const;
  // What came back for the probe next() gave; `mtu` with TooBig.
  void answer(MtuAnswer what, int mtu = 0);

  bool done() const { return done_; }
  int mtu() const { return size_; }
  int loweredAt() const { return loweredAt_; }  // 0 while the first link's
  // "Path MTU 1400 bytes (lowered at hop 2)", "Path MTU 1500 bytes", or
  // "Path MTU being found" while the search goes on.
  std::string text() const;

 private:
  static constexpr int kTriesPerHop = 3;

  int least_;
  int maxHops_;
  int size_ = 0;
  int hop_ = 1;
  int lostAtHop_ = 0;
  int loweredAt_ = 0;
  bool done_ = false;
};

}  // namespace net

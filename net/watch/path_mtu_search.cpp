#include "net/watch/path_mtu_search.h"

#include <array>

namespace net {

namespace {

// Where a router says too big but not how big (older IPv4 routers give 0),
// the next common size below (RFC 1191's plateaus).
int plateauBelow(int size, int least) {
  constexpr std::array<int, 10> kPlateaus{65535, 32000, 17914, 8166, 4352,
                                          2002,  1492,  1280,  1006, 576};
  for (int p : kPlateaus)
    if (p < size && p >= least) return p;
  return least;
}

}  // namespace

PathMtuSearch::PathMtuSearch(int firstLinkMtu, bool ipv6, int maxHops)
    : least_(ipv6 ? 1280 : 552), maxHops_(maxHops) {
  restart(firstLinkMtu);
}

void PathMtuSearch::restart(int firstLinkMtu) {
  size_ = firstLinkMtu < least_ ? least_ : firstLinkMtu;
  hop_ = 1;
  lostAtHop_ = 0;
  loweredAt_ = 0;
  done_ = false;
}

std::optional<PathMtuSearch::Probe> PathMtuSearch::next() const {
  if (done_) return std::nullopt;
  return Probe{hop_, size_};
}

void PathMtuSearch::answer(MtuAnswer what, int mtu) {
  if (done_) return;
  switch (what) {
    case MtuAnswer::TooBig: {
      // A claim below what the family allows stops at the least (as the
      // kernel's own path MTU does); one no smaller than the probe, or none,
      // steps to the next common size.
      int lower = 0;
      if (mtu > 0 && mtu < least_)
        lower = least_;
      else if (mtu > 0 && mtu < size_)
        lower = mtu;
      else
        lower = plateauBelow(size_, least_);
      if (lower < size_) {
        size_ = lower;
        loweredAt_ = hop_;
        lostAtHop_ = 0;
        return;  // the same hop again at the new size
      }
      done_ = true;  // already at the least: nothing smaller to try
      return;
    }
    case MtuAnswer::PassedHop:
      break;
    case MtuAnswer::Lost:
      if (++lostAtHop_ < kTriesPerHop) return;
      break;  // a silent router: on to the next hop
    case MtuAnswer::Reached:
    case MtuAnswer::Unreachable:
      done_ = true;
      return;
  }
  lostAtHop_ = 0;
  if (++hop_ > maxHops_) done_ = true;
}

std::string PathMtuSearch::text() const {
  if (!done_) return "Path MTU being found";
  std::string out = "Path MTU " + std::to_string(size_) + " bytes";
  if (loweredAt_ > 0) out += " (lowered at hop " + std::to_string(loweredAt_) + ")";
  return out;
}

}  // namespace net

/*
 * Copies out the ring's samples that left within a stretch, both ends included, keeping the ring's
 * order.
 */
#include "app/watch/chart_source.h"

std::vector<net::WatchSample> ringSamples(const net::SampleRing& ring, double fromS, double toS) {
  std::vector<net::WatchSample> out;
  out.reserve(ring.size());
  for (size_t i = 0; i < ring.size(); ++i) {
    const net::WatchSample& s = ring.at(i);
    if (s.atS >= fromS && s.atS <= toS) out.push_back(s);
  }
  return out;
}

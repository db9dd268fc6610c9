/*
 * Keeps the figures of each answering address in a flat list of rows and sorts pointers to them
 * when asked. Answers find their row by hop and address, while losses go to the hop's first row.
 * Hops must count from 1, since ordered() takes 0 for all hops.
 */
#include "net/watch/responder_rows.h"

#include <algorithm>

namespace net {

void ResponderRows::addAnswer(int hop, const WatchAddress& from, double atS, double rttMs) {
  std::vector<ResponderRow*> ofHop = ordered(hop);
  ResponderRow* row = nullptr;
  // sameHost leaves the scope out, so an address with and without one shares a row.
  for (ResponderRow* r : ofHop)
    if (r->address.sameHost(from)) row = r;
  if (!row) {
    if (ofHop.size() == 1 && ofHop.front()->address.empty()) {
      // Losses before the first answer were the hop's: its first address
      // takes them.
      row = ofHop.front();
      row->address = from;
    } else if (ofHop.size() >= kMostPerHop) {
      // With 16 addresses already at the hop, a 17th adds its answer to the row that has the most.
      row = &firstRowOf(hop);
    } else {
      rows_.push_back(std::make_unique<ResponderRow>());
      row = rows_.back().get();
      row->hop = hop;
      row->address = from;
    }
  }
  // A probe is counted as sent only here or in addLoss, once its outcome is known.
  row->stats.addSent();
  row->stats.addAnswer(atS, rttMs, from);
  row->jitter.addAnswer(rttMs);
}

void ResponderRows::addLoss(int hop, double atS) {
  ResponderRow& row = firstRowOf(hop);
  row.stats.addSent();
  row.stats.addLoss(atS);
  row.jitter.addLoss();
}

void ResponderRows::dropBeyond(int lastHop) {
  std::erase_if(rows_, [&](const std::unique_ptr<ResponderRow>& r) { return r->hop > lastHop; });
}

// The row made for a hop without any has an empty address, which addAnswer later fills in.
ResponderRow& ResponderRows::firstRowOf(int hop) {
  std::vector<ResponderRow*> ofHop = ordered(hop);
  if (!ofHop.empty()) return *ofHop.front();
  rows_.push_back(std::make_unique<ResponderRow>());
  rows_.back()->hop = hop;
  return *rows_.back();
}

std::vector<ResponderRow*> ResponderRows::ordered(int hop) const {
  std::vector<ResponderRow*> out;
  out.reserve(rows_.size());
  for (const auto& r : rows_)
    if (hop == 0 || r->hop == hop) out.push_back(r.get());
  // The stable sort keeps equal rows in order of appearance: answer counts 3, 5, 5 come out as
  // second, third, first.
  std::stable_sort(out.begin(), out.end(), [](const ResponderRow* a, const ResponderRow* b) {
    if (a->hop != b->hop) return a->hop < b->hop;
    return a->stats.received() > b->stats.received();
  });
  return out;
}

std::vector<const ResponderRow*> ResponderRows::rows() const {
  std::vector<ResponderRow*> all = ordered(0);
  return {all.begin(), all.end()};
}

std::vector<const ResponderRow*> ResponderRows::rowsOf(int hop) const {
  std::vector<ResponderRow*> ofHop = ordered(hop);
  return {ofHop.begin(), ofHop.end()};
}

}  // namespace net

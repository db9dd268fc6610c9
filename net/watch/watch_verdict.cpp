#include "net/watch/watch_verdict.h"

#include <cstdio>

#include "net/watch/watch_stats.h"

namespace net {

namespace {

// Fewer lost probes than this are taken as chance, whatever the share.
constexpr int64_t kLeastLost = 3;

double percentOf(const VerdictHop& h) {
  const int64_t judged = h.received + h.lost;
  return judged == 0 ? 0.0 : 100.0 * static_cast<double>(h.lost) / static_cast<double>(judged);
}

std::string percentText(double percent) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", percent);
  return text;
}

std::string hopList(const std::vector<int>& hops) {
  std::string out;
  for (size_t i = 0; i < hops.size(); ++i) {
    if (i > 0) out += i + 1 == hops.size() ? " and " : ", ";
    out += std::to_string(hops[i]);
  }
  return out;
}

}  // namespace

bool lossIsSignificant(int64_t received, int64_t lost) {
  return lost >= kLeastLost && lost * 50 >= received + lost;
}

LossVerdict judgeLoss(const std::vector<VerdictHop>& hops, bool destinationAnswered,
                      bool routeFound) {
  if (!routeFound) return {"The route is still being found", 0};
  if (!destinationAnswered) return {"The destination has not answered", 0};

  // Hops that never answered say nothing about loss: they are left out, so
  // that a silent router neither starts nor breaks a run of loss.
  std::vector<VerdictHop> heard;
  std::vector<LossCount> counts;
  for (const VerdictHop& h : hops) {
    if (h.received == 0) continue;
    heard.push_back(h);
    const int64_t judged = h.received + h.lost;
    counts.push_back({lossIsSignificant(h.received, h.lost) ? h.lost : 0, judged});
  }
  if (heard.empty()) return {"The destination has not answered", 0};
  const std::vector<LossKind> kinds = classifyLoss(counts);

  if (kinds.back() == LossKind::Real) {
    // Back from the destination while every hop shows loss: a hop that
    // also limits its own answers shows more, and does not end the run.
    size_t start = heard.size() - 1;
    while (start > 0 && kinds[start - 1] != LossKind::None) --start;
    const VerdictHop& destination = heard.back();
    const std::string share = percentText(percentOf(destination));
    if (start + 1 == heard.size())
      return {"Loss only at the destination, hop " + std::to_string(destination.hop) + " (" +
                  share + ")",
              destination.hop};
    return {"Loss starts at hop " + std::to_string(heard[start].hop) +
                " and reaches the destination (" + share + ")",
            heard[start].hop};
  }

  std::vector<int> ownLimit;
  for (size_t i = 0; i < heard.size(); ++i)
    if (kinds[i] != LossKind::None) ownLimit.push_back(heard[i].hop);
  if (ownLimit.empty()) return {"No loss on the path", 0};
  const bool one = ownLimit.size() == 1;
  return {std::string("No loss at the destination. ") + (one ? "Hop " : "Hops ") +
              hopList(ownLimit) +
              (one ? " drops answers only (its own limit), not traffic"
                   : " drop answers only (their own limits), not traffic"),
          0};
}

}  // namespace net

#include "app/watch/column_share.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

std::vector<int> shareWidths(const std::vector<int>& wanted, int available, int stretch) {
  std::vector<int> widths = wanted;
  if (widths.empty()) return widths;
  const auto host =
      static_cast<size_t>(std::clamp(stretch, 0, static_cast<int>(widths.size()) - 1));
  available = std::max(available, 0);
  const long total = std::accumulate(wanted.begin(), wanted.end(), 0L);
  if (total <= available) {
    widths[host] += available - static_cast<int>(total);
    return widths;
  }
  // Every column to the same share of its own, the host column then raised
  // to the widest of the others, the width it takes from them in proportion.
  for (size_t i = 0; i < widths.size(); ++i)
    widths[i] = total == 0 ? 0 : static_cast<int>(static_cast<long>(wanted[i]) * available / total);
  int widestOther = 0;
  long others = 0;
  for (size_t i = 0; i < widths.size(); ++i)
    if (i != host) {
      widestOther = std::max(widestOther, widths[i]);
      others += widths[i];
    }
  if (widths[host] < widestOther && others > 0) {
    // The others, scaled together so that the host column is as wide as the
    // widest of them: h + k * others = available with h = k * widestOther.
    const double k = static_cast<double>(available) / static_cast<double>(widestOther + others);
    for (size_t i = 0; i < widths.size(); ++i)
      if (i != host) widths[i] = static_cast<int>(widths[i] * k);
    widths[host] = static_cast<int>(widestOther * k);
  }
  // What rounding left over goes to the host column.
  const long used = std::accumulate(widths.begin(), widths.end(), 0L);
  widths[host] += available - static_cast<int>(used);
  return widths;
}

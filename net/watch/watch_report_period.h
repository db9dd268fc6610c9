// A report's rows over a stretch of the watch, with every probe of it (and
// the folded minutes where it reaches back past the day kept one by one).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/watch/watch_engine.h"
#include "net/watch/watch_period.h"
#include "net/watch/watch_report.h"

namespace net {

struct WatchPeriod {
  WatchMs fromMs = 0, toMs = kWholeWatch;  // [from, to) since the watch began
  bool whole() const { return fromMs == 0 && toMs == kWholeWatch; }
};

// The rows of reportRows(); over a picked period with the period's figures.
std::vector<WatchReportRow> periodRows(
    const WatchEngine& engine, const std::function<std::string(const WatchAddress&)>& nameOf,
    const WatchPeriod& period);
// How each row's loss reads over those rows.
std::vector<LossKind> lossKindsOf(const std::vector<WatchReportRow>& rows);

// The rows of periodRows(), with their samples and minutes. Over the whole
// watch the figures stay those of the running totals (which count the
// probes still under way as sent); over a picked period they are the
// period's. `startEpochMs` is the wall-clock time the watch began.
std::vector<WatchReportRow> periodReportRows(
    const WatchEngine& engine, const std::function<std::string(const WatchAddress&)>& nameOf,
    const WatchPeriod& period, int64_t startEpochMs);

// Sets the row's figures to `f`'s.
void applyFigures(WatchReportRow& row, const PeriodFigures& f);

}  // namespace net

#include "net/watch/watch_report_period.h"

#include <algorithm>

namespace net {

namespace {

bool firstOfHop(const std::vector<WatchReportRow>& rows, size_t i) {
  return i == 0 || rows[i - 1].hop != rows[i].hop;
}

bool aloneAtHop(const std::vector<WatchReportRow>& rows, size_t i) {
  return firstOfHop(rows, i) && (i + 1 == rows.size() || rows[i + 1].hop != rows[i].hop);
}

// What of the hop's history row `i` stands for (see ResponderPart).
ResponderPart partOf(const HopStats& stats, const std::vector<WatchReportRow>& rows, size_t i) {
  ResponderPart part;
  part.firstRow = firstOfHop(rows, i);
  if (aloneAtHop(rows, i)) return part;
  // The history numbers addresses in the order they first answered, the
  // ones past what it tells apart as one.
  const auto& inOrder = stats.addressesInOrder();
  part.address = HopHistory::kOtherAddress + 1;  // matches no sample
  for (size_t a = 0; a < inOrder.size(); ++a) {
    if (inOrder[a].address.text() != rows[i].address) continue;
    part.address = static_cast<int>(std::min<size_t>(a, HopHistory::kOtherAddress));
    break;
  }
  return part;
}

}  // namespace

void applyFigures(WatchReportRow& row, const PeriodFigures& f) {
  row.sent = f.sent;
  row.received = f.received;
  row.lossPercent = f.lossPercent();
  row.hasTimes = f.hasTimes;
  row.lastMs = f.lastMs;
  row.avgMs = f.avgMs;
  row.bestMs = f.bestMs;
  row.worstMs = f.worstMs;
  row.stdevMs = f.stdevMs;
  row.jitterMs = f.jitterMs;
}

std::vector<WatchReportRow> periodRows(const WatchEngine& engine, const AddressText& nameOf,
                                       const AddressText& asOf, const WatchPeriod& period) {
  std::vector<WatchReportRow> rows = reportRows(engine, nameOf, asOf);
  if (period.whole()) return rows;
  for (size_t i = 0; i < rows.size(); ++i) {
    const HopStats& stats = engine.hop(rows[i].hop);
    applyFigures(rows[i], periodFigures(stats.history(), period.fromMs, period.toMs,
                                        partOf(stats, rows, i)));
  }
  // A router that held its answers back over the whole watch may not have
  // over the period, and the other way round.
  const std::vector<LossKind> kinds = periodLossKinds(rows);
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].lossKind = kinds[i];
    rows[i].rateLimited = kinds[i] == LossKind::NotForwarded;
  }
  return rows;
}

std::vector<LossKind> periodLossKinds(const std::vector<WatchReportRow>& rows) {
  // Over a period every probe counted is judged: sent is lost + answered.
  std::vector<LossCount> loss;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (firstOfHop(rows, i)) loss.push_back({});
    loss.back().lost += rows[i].sent - rows[i].received;
    loss.back().judged += rows[i].sent;
  }
  const std::vector<LossKind> byHop = classifyLoss(loss);
  std::vector<LossKind> kinds;
  size_t hop = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0 && firstOfHop(rows, i)) ++hop;
    kinds.push_back(firstOfHop(rows, i) ? byHop[hop] : LossKind::None);
  }
  return kinds;
}

std::vector<WatchReportRow> periodReportRows(const WatchEngine& engine, const AddressText& nameOf,
                                             const AddressText& asOf, const WatchPeriod& period,
                                             int64_t startEpochMs) {
  std::vector<WatchReportRow> rows = periodRows(engine, nameOf, asOf, period);
  for (size_t i = 0; i < rows.size(); ++i) {
    WatchReportRow& row = rows[i];
    const HopStats& stats = engine.hop(row.hop);
    const HopHistory& history = stats.history();
    const ResponderPart part = partOf(stats, rows, i);
    if (part.firstRow) {
      for (const MinuteTotals& m : history.minutes()) {
        const WatchMs start = m.minute * HopHistory::kMinuteMs;
        if (start < period.fromMs || start >= period.toMs) continue;
        row.minutes.push_back({startEpochMs + static_cast<int64_t>(start), m.sent, m.lost, m.bestMs,
                               m.worstMs, m.sumMs, m.sumSqMs});
      }
    }
    const auto& addresses = stats.addressesInOrder();
    history.forEachSample(period.fromMs, period.toMs, [&](const HistorySample& s) {
      if (s.lost ? !part.firstRow : part.address >= 0 && s.address != part.address) return;
      ReportSample r{startEpochMs + static_cast<int64_t>(s.atMs), s.lost, s.rttMs, {}};
      if (!s.lost && s.address < static_cast<int>(addresses.size()))
        r.address = addresses[static_cast<size_t>(s.address)].address.text();
      row.samples.push_back(std::move(r));
    });
  }
  return rows;
}

}  // namespace net

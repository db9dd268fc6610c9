/*
 * Narrows a watch's rows to a picked stretch of time and fills in the probes behind them.
 * periodRows() starts from reportRows() and, unless the period is the whole watch, replaces each
 * row's figures and loss verdict with ones worked out from that hop's history. periodReportRows()
 * builds on that and adds the folded minutes and single samples. Engine times count from the
 * watch's start, so startEpochMs shifts them to wall-clock time.
 */
#include "net/watch/watch_report_period.h"

namespace net {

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
}

std::vector<WatchReportRow> periodRows(
    const WatchEngine& engine, const std::function<std::string(const WatchAddress&)>& nameOf,
    const WatchPeriod& period) {
  std::vector<WatchReportRow> rows = reportRows(engine, nameOf);
  if (period.whole()) return rows;
  for (WatchReportRow& row : rows)
    applyFigures(row, periodFigures(engine.hop(row.hop).history(), period.fromMs, period.toMs));
  // A router that held its answers back over the whole watch may not have
  // over the period, and the other way round.
  const std::vector<LossKind> kinds = lossKindsOf(rows);
  // Pairs by index, so lossKindsOf() has to give one kind per row, in row order.
  for (size_t i = 0; i < rows.size(); ++i) rows[i].rateLimited = kinds[i] == LossKind::NotForwarded;
  return rows;
}

std::vector<LossKind> lossKindsOf(const std::vector<WatchReportRow>& rows) {
  // Over a period every probe counted is judged: sent is lost + answered.
  std::vector<LossCount> loss;
  // 10 sent and 7 received give {3, 10}.
  for (const WatchReportRow& row : rows) loss.push_back({row.sent - row.received, row.sent});
  return classifyLoss(loss);
}

std::vector<WatchReportRow> periodReportRows(
    const WatchEngine& engine, const std::function<std::string(const WatchAddress&)>& nameOf,
    const WatchPeriod& period, int64_t startEpochMs) {
  std::vector<WatchReportRow> rows = periodRows(engine, nameOf, period);
  for (WatchReportRow& row : rows) {
    const HopStats& stats = engine.hop(row.hop);
    const HopHistory& history = stats.history();
    for (const MinuteTotals& m : history.minutes()) {
      const WatchMs start = m.minute * HopHistory::kMinuteMs;
      // A folded minute is in or out by its start alone, since its totals can't be split: one that
      // began before fromMs is left out even if it ends inside the period.
      if (start < period.fromMs || start >= period.toMs) continue;
      row.minutes.push_back({startEpochMs + static_cast<int64_t>(start), m.sent, m.lost, m.bestMs,
                             m.worstMs, m.sumMs, m.sumSqMs});
    }
    const auto& addresses = stats.addressesInOrder();
    history.forEachSample(period.fromMs, period.toMs, [&](const HistorySample& s) {
      ReportSample r{startEpochMs + static_cast<int64_t>(s.atMs), s.lost, s.rttMs, {}};
      // The sample holds an index into the hop's address list, not the address; a lost probe or an
      // index past the list's end leaves the text empty.
      if (!s.lost && s.address < static_cast<int>(addresses.size()))
        r.address = addresses[static_cast<size_t>(s.address)].address.text();
      row.samples.push_back(std::move(r));
    });
  }
  return rows;
}

}  // namespace net

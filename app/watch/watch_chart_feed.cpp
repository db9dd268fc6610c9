#include "app/watch/watch_chart_feed.h"

#include <algorithm>

#include "app/watch/watch_table_model.h"
#include "net/watch/watch_report.h"

double WatchChartFeed::nowS() const { return session_.engine().secondsSinceStart(); }

int WatchChartFeed::rowCount() const { return session_.engine().rowCount(); }

QString WatchChartFeed::rowName(int row) const {
  QString name = "Hop " + QString::number(row + 1);
  // The hop's first table row: the responder with the most answers.
  const auto& rows = model_.rows();
  const auto first = std::find_if(rows.begin(), rows.end(),
                                  [&](const net::WatchReportRow& r) { return r.hop == row + 1; });
  if (first == rows.end()) return name;
  const net::WatchReportRow& r = *first;
  // "Hop 5 (www.example.org, 192.0.2.10)": the table's words, without
  // brackets inside brackets.
  const bool named = !r.address.empty() && !r.name.empty() && r.name != r.address;
  std::string host = named ? r.name + ", " + r.address : net::hostColumn(r);
  if (named && !r.unreachable.empty()) host += " - " + r.unreachable;
  return name + " (" + QString::fromStdString(host) + ")";
}

std::vector<net::WatchSample> WatchChartFeed::samples(int row, double fromS, double toS) const {
  if (row < 0 || row >= rowCount()) return {};
  // The whole watch, from what the hop keeps of it: a folded minute is one
  // point at its middle, its mean round trip, lost only if all of it was.
  const net::HopHistory& history = session_.engine().hop(row + 1).history();
  std::vector<net::WatchSample> out;
  const double minuteS = net::HopHistory::kMinuteMs / 1000.0;
  for (const net::MinuteTotals& m : history.minutes()) {
    const double atS = (static_cast<double>(m.minute) + 0.5) * minuteS;
    if (atS < fromS || atS > toS || m.sent == 0) continue;
    const uint32_t got = m.received();
    out.push_back({atS, got ? static_cast<float>(m.sumMs / got) : 0.0f, got == 0});
  }
  const auto ms = [](double s) { return static_cast<net::WatchMs>(std::max(0.0, s) * 1000.0); };
  history.forEachSample(ms(fromS), ms(toS) + 1, [&](const net::HistorySample& h) {
    out.push_back({static_cast<double>(h.atMs) / 1000.0, static_cast<float>(h.rttMs), h.lost});
  });
  return out;
}

int WatchChartFeed::lossStartRow() const {
  const auto kinds = session_.engine().lossKinds();
  const auto real = std::find(kinds.begin(), kinds.end(), net::LossKind::Real);
  return real == kinds.end() ? -1 : static_cast<int>(real - kinds.begin());
}

std::vector<ChartEvent> WatchChartFeed::events() const {
  std::vector<ChartEvent> out;
  const auto nameOf = [this](const net::WatchAddress& a) { return session_.lookups().nameOf(a); };
  for (const net::WatchEvent& e : events_.events())
    out.push_back({e.atS, QString::fromStdString(net::eventLine(e, nameOf))});
  return out;
}

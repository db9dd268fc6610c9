#include "app/watch/watch_chart_feed.h"

#include <algorithm>

#include "app/watch/watch_table_model.h"
#include "net/watch/watch_report.h"

double WatchChartFeed::nowS() const { return session_.engine().secondsSinceStart(); }

int WatchChartFeed::rowCount() const { return session_.engine().rowCount(); }

QString WatchChartFeed::rowName(int row) const {
  QString name = "Hop " + QString::number(row + 1);
  const auto& rows = model_.rows();
  if (row < 0 || static_cast<size_t>(row) >= rows.size()) return name;
  const net::WatchReportRow& r = rows[static_cast<size_t>(row)];
  // "Hop 5 (www.example.org, 192.0.2.10)": the table's words, without
  // brackets inside brackets.
  const bool named = !r.address.empty() && !r.name.empty() && r.name != r.address;
  std::string host = named ? r.name + ", " + r.address : net::hostColumn(r);
  if (named && !r.unreachable.empty()) host += " - " + r.unreachable;
  return name + " (" + QString::fromStdString(host) + ")";
}

std::vector<net::WatchSample> WatchChartFeed::samples(int row, double fromS, double toS) const {
  if (row < 0 || row >= rowCount()) return {};
  return ringSamples(session_.engine().hop(row + 1).samples(), fromS, toS);
}

int WatchChartFeed::lossStartRow() const {
  const auto kinds = session_.engine().lossKinds();
  const auto real = std::find(kinds.begin(), kinds.end(), net::LossKind::Real);
  return real == kinds.end() ? -1 : static_cast<int>(real - kinds.begin());
}

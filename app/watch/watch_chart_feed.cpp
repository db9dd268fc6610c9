#include "app/watch/watch_chart_feed.h"

#include <algorithm>

#include "app/watch/watch_table_model.h"
#include "net/watch/watch_report.h"

double WatchChartFeed::nowS() const { return session_.engine().secondsSinceStart(); }

int WatchChartFeed::rowCount() const { return session_.engine().rowCount(); }

QString WatchChartFeed::rowName(int row) const {
  QString name = "Hop " + QString::number(row + 1);
  const auto& rows = model_.rows();
  if (row >= 0 && static_cast<size_t>(row) < rows.size())
    name += " (" + QString::fromStdString(net::hostColumn(rows[static_cast<size_t>(row)])) + ")";
  return name;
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

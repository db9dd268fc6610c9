// Rows of samples for the chart's tests, with names, events and the row
// where loss starts, as the window or a store of the whole watch gives them.
#pragma once

#include <QString>
#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "app/watch/chart_source.h"

namespace charttest {

inline const auto kStart = std::chrono::system_clock::from_time_t(1797775200);  // 14:00:00 UTC

class RowsSource : public ChartSource {
 public:
  double now = 0;
  std::vector<QString> names;
  std::vector<std::vector<net::WatchSample>> rows;
  std::vector<ChartEvent> eventList;
  int lossStart = -1;
  // The widest stretch the chart asked for.
  mutable double askedFromS = 1e300, askedToS = -1e300;

  // `count` rows of a sample every `everyS` seconds up to `untilS`, row k
  // at about k + 1 ms, every 50th probe lost.
  static RowsSource steady(int count, double untilS, double everyS = 1) {
    RowsSource s;
    s.now = untilS;
    for (int k = 0; k < count; ++k) {
      s.names.push_back("Hop " + QString::number(k + 1) + " (10.0." + QString::number(k + 1) +
                        ".1)");
      std::vector<net::WatchSample> row;
      int n = 0;
      for (double t = 0; t <= untilS + 1e-9; t += everyS, ++n)
        row.push_back({t, static_cast<float>(k + 1 + (n % 5) * 0.1), n % 50 == 49});
      s.rows.push_back(std::move(row));
    }
    return s;
  }

  double nowS() const override { return now; }
  std::chrono::system_clock::time_point startedAt() const override { return kStart; }
  int rowCount() const override { return static_cast<int>(rows.size()); }
  QString rowName(int row) const override { return names[static_cast<size_t>(row)]; }
  std::vector<net::WatchSample> samples(int row, double fromS, double toS) const override {
    askedFromS = std::min(askedFromS, fromS);
    askedToS = std::max(askedToS, toS);
    std::vector<net::WatchSample> out;
    for (const auto& s : rows[static_cast<size_t>(row)])
      if (s.atS >= fromS && s.atS <= toS) out.push_back(s);
    return out;
  }
  std::vector<ChartEvent> events() const override { return eventList; }
  int lossStartRow() const override { return lossStart; }
};

}  // namespace charttest

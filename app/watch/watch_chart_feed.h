// What the watch window gives its chart: each hop's samples as the
// engine keeps them, the whole watch, named as the table names them, and the hop where the
// path's loss starts as the table judges it.
#pragma once

#include <chrono>

#include "app/watch/chart_source.h"
#include "net/watch/watch_path_view.h"
#include "net/watch/watch_session.h"

class WatchTableModel;

class WatchChartFeed : public ChartSource {
 public:
  WatchChartFeed(const net::WatchSession& session, const WatchTableModel& model,
                 const std::chrono::system_clock::time_point& startedAt,
                 const net::WatchEventLog& events)
      : session_(session), model_(model), startedAt_(startedAt), events_(events) {}

  double nowS() const override;
  std::chrono::system_clock::time_point startedAt() const override { return startedAt_; }
  int rowCount() const override;
  QString rowName(int row) const override;
  std::vector<net::WatchSample> samples(int row, double fromS, double toS) const override;
  int lossStartRow() const override;
  std::vector<ChartEvent> events() const override;

 private:
  const net::WatchSession& session_;
  const WatchTableModel& model_;
  const std::chrono::system_clock::time_point& startedAt_;
  const net::WatchEventLog& events_;
};

// What the watch chart reads: the samples of any row over any stretch of
// the watch, the events of the watch with their times, and the row where
// the path's loss starts. The window gives it what it has; a store that
// keeps the whole watch can stand in for it without the chart changing.
#pragma once

#include <QString>
#include <chrono>
#include <vector>

#include "net/watch/watch_stats.h"

struct ChartEvent {
  double atS = 0;  // seconds since the watch began
  QString text;
};

class ChartSource {
 public:
  virtual ~ChartSource() = default;
  // Seconds since the watch began, and when it began on the wall clock.
  virtual double nowS() const = 0;
  virtual std::chrono::system_clock::time_point startedAt() const = 0;
  virtual int rowCount() const = 0;
  // "Hop 3 (router.example.org)"
  virtual QString rowName(int row) const = 0;
  // Every sample of `row` that left between `fromS` and `toS`, oldest first.
  virtual std::vector<net::WatchSample> samples(int row, double fromS, double toS) const = 0;
  virtual std::vector<ChartEvent> events() const { return {}; }
  // The first row whose loss the rows after it share; -1: none.
  virtual int lossStartRow() const { return -1; }
};

// The samples of a ring that left between `fromS` and `toS`.
std::vector<net::WatchSample> ringSamples(const net::SampleRing& ring, double fromS, double toS);

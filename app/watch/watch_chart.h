// Round-trip times of one hop over the last five minutes, drawn in the
// palette's colours. Lost probes are marked along the bottom; hovering
// shows a sample's time and value.
#pragma once

#include <QString>
#include <QWidget>
#include <chrono>
#include <vector>

#include "net/watch/watch_stats.h"

class WatchChart : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kSpanS = 300;

  explicit WatchChart(QWidget* parent = nullptr);

  // The samples of the last kSpanS seconds up to `nowS` (seconds since the
  // watch began at the wall time `startedAt`), and what they are of.
  void setSamples(const net::SampleRing& ring, double nowS,
                  std::chrono::system_clock::time_point startedAt, const QString& subject);
  void clear();
  // The top of the y axis in milliseconds.
  double scaleMs() const { return scaleMs_; }
  // What the accessible description says: the span's summary.
  QString summary() const;
  // The text hovering at `x` (widget coordinates) shows; empty away from samples.
  QString hoverText(int x) const;

  // A rounded top for values up to `ms`: 1, 2 or 5 times a power of ten.
  static double roundedScale(double ms);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  QSize sizeHint() const override { return {640, 180}; }
  QSize minimumSizeHint() const override { return {240, 100}; }

 private:
  QRectF plotArea() const;
  double xOf(double atS) const;
  int nearestSample(int x) const;

  std::vector<net::WatchSample> samples_;
  double nowS_ = 0;
  std::chrono::system_clock::time_point startedAt_{};
  QString subject_;
  double scaleMs_ = 1;
  int hover_ = -1;
};

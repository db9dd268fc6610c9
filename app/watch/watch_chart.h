// Round-trip times of one hop over the last five minutes, drawn in the
// palette's colours. Lost probes are marked along the bottom; hovering
// shows a sample's time and value. Each pixel column of the plot covers a
// fixed stretch of the watch's time and draws at most the lowest and the
// highest value in it, so that a drawing costs the same with five minutes
// of samples at the shortest interval as with a few; only the part of the
// plot that new samples change is drawn again.
#pragma once

#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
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
  void resizeEvent(QResizeEvent* event) override;
  QSize sizeHint() const override { return {640, 180}; }
  QSize minimumSizeHint() const override { return {240, 100}; }

 private:
  QRectF plotArea() const;
  double xOf(double atS) const;
  int nearestSample(int x) const;
  // Columns count the watch's time in steps of one pixel of the plot.
  int64_t columnOf(double atS) const;
  int pixelOf(int64_t column) const;
  int yOf(double rttMs) const;
  QRect columnsRect(int64_t from, int64_t to) const;
  QRect hoverRect() const;
  // Asks for what differs between the samples drawn and `samples_`.
  void updateChanged(const std::vector<net::WatchSample>& drawn, bool sameFrame);
  void drawSamples(QPainter& p, const QColor& line, const QRect& dirty) const;

  std::vector<net::WatchSample> samples_;
  double nowS_ = 0;
  std::chrono::system_clock::time_point startedAt_{};
  QString subject_;
  double scaleMs_ = 1;
  int hover_ = -1;
  int64_t rightColumn_ = 0;  // the newest column, when samples were last set
};

// Round-trip times of up to four hops on a timeline of the whole watch,
// drawn in the palette's colours, with a title naming the hops, a legend,
// lost probes marked along the bottom and the watch's events at their
// times. The view spans five minutes from the watch's start until they
// fill, then follows the newest samples; the wheel, + and - zoom, Shift and
// a drag or the scroll bar pan, and a drag picks a period.
//
// Each pixel column of the plot covers a fixed stretch of the watch's time
// and draws at most the lowest and the highest value in it, so that a
// drawing costs the same with five minutes of samples at the shortest
// interval as with a few; only the part of the plot that new samples
// change is drawn again.
#pragma once

#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/watch/chart_axis.h"
#include "app/watch/chart_source.h"
#include "net/watch/watch_stats.h"

class QScrollBar;

class WatchChart : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kSpanS = 300;
  static constexpr size_t kMaxRows = 4;

  explicit WatchChart(QWidget* parent = nullptr);
  ~WatchChart() override;

  // Where the samples come from (not owned), and which of its rows to plot
  // (the first kMaxRows); refresh() reads them anew.
  void setSource(const ChartSource* source);
  void setRows(std::vector<int> rows);
  const std::vector<int>& rows() const { return rows_; }
  // The events marked on the timeline, as the source last gave them.
  const std::vector<ChartEvent>& events() const { return events_; }
  void refresh();
  // One hop's ring, up to `nowS` seconds since the watch began at the wall
  // time `startedAt`, named `subject`.
  void setSamples(const net::SampleRing& ring, double nowS,
                  std::chrono::system_clock::time_point startedAt, const QString& subject);
  void clear();

  // The top of the y axis in milliseconds.
  double scaleMs() const { return scale_.top(); }
  QString title() const;
  // The legend's entries, in the order they are drawn.
  QStringList legend() const;
  // What the accessible description says: the summary of the first hop over
  // the picked period, or else over the view.
  QString summary() const;
  // The text hovering at `x` (widget coordinates) shows; empty away from samples.
  QString hoverText(int x) const;
  // The sample of the first hop that the keys or the pointer point at.
  std::optional<net::WatchSample> hovered() const;
  QRect plotRect() const { return plotArea().toAlignedRect(); }
  struct TextBox {
    QRect box;
    QString text;
  };
  // Every text the chart writes where it writes it: title, legend, the
  // value axis and the time axis.
  std::vector<TextBox> textBoxes() const;

  // The stretch of the watch in view, in seconds since it began.
  double viewFromS() const { return viewToS() - spanS_; }
  double viewToS() const;
  double spanS() const { return spanS_; }
  bool following() const { return following_; }
  void zoom(int steps);  // > 0 in, < 0 out, around the middle of the view
  void panBy(double seconds);
  std::optional<std::pair<double, double>> pickedPeriod() const { return picked_; }
  void pickPeriod(double fromS, double toS);
  void clearPeriod();

 signals:
  void periodPicked(double fromS, double toS);
  void periodCleared();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  QSize sizeHint() const override { return {640, 220}; }
  QSize minimumSizeHint() const override { return {200, 140}; }

 private:
  struct Series {
    int row = 0;
    QString name;
    std::vector<net::WatchSample> samples;
  };
  struct LegendItem {
    QString text;
    int kind;  // a series' index, or one of the marks below
    QRect box;
  };
  class RingSource;

  double followedToS() const;
  void load();
  void layOut();
  QRectF plotArea() const { return plot_; }
  double xOf(double atS) const;
  double atOf(double x) const;
  int nearestSample(int x) const;
  // The time and value of a sample of the first hop, as the hover shows it.
  QString sampleText(int index) const;
  // Where the keys moved the hover, its text beside it, as the pointer's is.
  void showHoverTip();
  int64_t columnOf(double atS) const;
  int pixelOf(int64_t column) const;
  // Where the column of `atS` is drawn: what is drawn at a time moves only
  // when the columns do.
  int columnX(double atS) const;
  int yOf(double rttMs) const;
  QRect columnsRect(int64_t from, int64_t to) const;
  QRect hoverRect() const;
  QRect timeLabelsRect() const;
  // Asks for what differs between the series drawn and `series_`.
  void updateChanged(const std::vector<Series>& drawn, bool sameFrame);
  void setHover(int index);
  void setView(double fromS, bool follow);
  void zoomAround(int steps, double atS);
  // The samples of the first hop inside the view (or the picked period).
  std::vector<net::WatchSample> summarized() const;
  // Moves the hover by `by` samples of the first hop, or to its end.
  void stepHover(int by);
  void jumpHover(bool toEnd);
  void syncScrollBar();
  void describe();
  void drawHeader(QPainter& p) const;
  void drawAxes(QPainter& p, const QRect& dirty) const;
  std::vector<TextBox> valueLabels() const;
  // The round steps of the clock in view, and their labels where they fit.
  struct TimeTick {
    int x;
    TextBox label;  // an empty text: no room for it
  };
  std::vector<TimeTick> timeTicks() const;
  void drawSeries(QPainter& p, const Series& s, const QColor& line, const QRect& dirty) const;
  QColor seriesColour(size_t index) const;
  QColor gridColour() const;

  const ChartSource* source_ = nullptr;
  std::unique_ptr<RingSource> ring_;
  std::vector<int> rows_;
  std::vector<Series> series_;
  std::vector<ChartEvent> events_;
  int lossStartRow_ = -1;
  double nowS_ = 0;
  std::chrono::system_clock::time_point startedAt_{};
  chart_axis::Scale scale_;
  std::vector<QString> yLabels_;
  std::vector<LegendItem> legend_, laidOut_;
  QString legendKey_;
  QRectF plot_{56, 12, 1, 1};
  int left_ = 56, top_ = 12;
  double spanS_ = kSpanS;
  bool following_ = true;
  double fromS_ = 0;  // the view's start, when it does not follow
  std::optional<std::pair<double, double>> picked_;
  std::optional<double> dragFromS_, dragToS_;  // a period being picked
  std::optional<double> panFromX_;
  double panFromViewS_ = 0;
  int hover_ = -1;
  int64_t rightColumn_ = 0;  // the view's last column, when it was last drawn
  QScrollBar* scroll_;
};

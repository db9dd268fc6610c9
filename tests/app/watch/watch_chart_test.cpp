// The chart draws again only what its new samples change, and what it
// draws in part is what a whole drawing would show; a column keeps the
// highest and the lowest of its samples.
#include "app/watch/watch_chart.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <chrono>
#include <functional>
#include <thread>

namespace {

const auto kStart = std::chrono::system_clock::from_time_t(1797775200);

// The parts of the chart that were asked to be drawn, while it is shown.
class DrawnParts : public QObject {
 public:
  explicit DrawnParts(WatchChart& chart) : chart_(chart) { chart.installEventFilter(this); }
  ~DrawnParts() override { chart_.removeEventFilter(this); }
  // Processes events until the chart has drawn what it was asked to, or
  // for a short while when it was asked for nothing.
  QRegion take() {
    region_ = {};
    paints_ = 0;
    for (int i = 0; i < 50 && paints_ == 0; ++i) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return region_;
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      region_ += static_cast<QPaintEvent*>(event)->region();
      ++paints_;
    }
    return false;
  }

 private:
  WatchChart& chart_;
  QRegion region_;
  int paints_ = 0;
};

QImage drawnWhole(WatchChart& chart) {
  QImage image(chart.size(), QImage::Format_RGB32);
  // The chart's own drawing: its scroll bar draws itself.
  chart.render(&image, {}, {}, QWidget::DrawWindowBackground);
  return image;
}

// A watch at 0.2 s with a value that wanders between 4 and 9 ms and a loss
// now and then, `seconds` long.
void watchFor(net::SampleRing& ring, double fromS, double toS) {
  for (double t = fromS; t < toS; t += 0.2) {
    const int n = static_cast<int>(t * 5);
    ring.push({t, static_cast<float>(4 + (n * 7) % 6), n % 97 == 0});
  }
}

class ChartUpdates : public ::testing::Test {
 protected:
  ChartUpdates() {
    chart.resize(412, 200);  // a plot from x = 56 to x = 400
    chart.show();
    watchFor(ring, 0, 400);
    chart.setSamples(ring, 400, kStart, "Hop 2");
    parts.take();
    before = drawnWhole(chart);
  }

  // What the chart shows once only the parts it asked for are drawn anew
  // over what it showed before.
  QImage drawnInParts(const QRegion& asked) {
    QImage image = before;
    chart.render(&image, asked.boundingRect().topLeft(), asked, QWidget::DrawWindowBackground);
    return image;
  }

  WatchChart chart;
  net::SampleRing ring;
  DrawnParts parts{chart};
  QImage before;
};

TEST_F(ChartUpdates, OnlyWhatNewSamplesChangeIsDrawnAndItMatchesAWholeDrawing) {
  const QRect plot = chart.plotRect();
  const struct {
    const char* name;
    double untilS;
    double nowS;
    bool narrow;  // only the newest columns
  } cases[] = {
      {"a sample in the newest column", 400.2, 400.2, true},
      {"samples that move the span by some columns", 406, 406, false},
      {"no new sample, the same column", 406, 406.01, true},
  };
  double fromS = 400;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    watchFor(ring, fromS, c.untilS);
    fromS = c.untilS;
    chart.setSamples(ring, c.nowS, kStart, "Hop 2");
    const QRegion asked = parts.take();
    const QImage whole = drawnWhole(chart);
    const QImage inParts = drawnInParts(asked);
    int differing = 0;
    QRect where;
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x)
        if (inParts.pixel(x, y) != whole.pixel(x, y)) {
          ++differing;
          where |= QRect(x, y, 1, 1);
        }
    EXPECT_EQ(differing, 0) << "a part that changed was not drawn, within " << where.x() << ","
                            << where.y() << " " << where.width() << "x" << where.height();
    if (c.narrow)
      for (const QRect& r : asked)
        EXPECT_LT(r.width(), 40) << "more than the newest and oldest columns drawn";
    else
      EXPECT_TRUE(asked.boundingRect().contains(plot));
    EXPECT_FALSE(asked.boundingRect().contains(QRect(0, 0, 412, 200)))
        << "the axes were drawn again with the same scale";
    before = whole;
  }
}

TEST(ChartFilling, ANewSampleDrawsOnlyItsColumnsWhileTheAxisFills) {
  WatchChart chart;
  chart.resize(412, 200);
  chart.show();
  net::SampleRing ring;
  watchFor(ring, 0, 60);
  chart.setSamples(ring, 60, kStart, "Hop 2");
  DrawnParts parts(chart);
  parts.take();
  ring.push({60.2, 5, false});
  chart.setSamples(ring, 60.2, kStart, "Hop 2");
  const QRegion asked = parts.take();
  ASSERT_FALSE(asked.isEmpty());
  EXPECT_LT(asked.boundingRect().width(), 40);
  // A fifth of the way along a five-minute axis.
  EXPECT_LT(asked.boundingRect().right(), chart.plotRect().left() + chart.plotRect().width() / 4);
}

TEST_F(ChartUpdates, NothingIsDrawnWhenNothingChanged) {
  chart.setSamples(ring, 400, kStart, "Hop 2");
  EXPECT_TRUE(parts.take().isEmpty());
}

TEST_F(ChartUpdates, ANewScaleOrSubjectDrawsTheWholeChart) {
  const struct {
    const char* name;
    float rttMs;
    const char* subject;
  } cases[] = {{"a value above the scale", 80, "Hop 2"}, {"another hop", 5, "Hop 3"}};
  double t = 400;
  // All of it but the scroll bar, which draws itself.
  const QRect whole(0, 0, 412, chart.findChild<QWidget*>("WatchChartScroll")->y());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t += 0.2;
    ring.push({t, c.rttMs, false});
    chart.setSamples(ring, t, kStart, c.subject);
    EXPECT_TRUE(parts.take().boundingRect().contains(whole));
  }
}

TEST(ChartColumns, AColumnKeepsItsHighestAndLowestValue) {
  WatchChart chart;
  chart.resize(412, 200);
  net::SampleRing ring;
  // 1500 samples at 0.2 s, 4 ms but for one spike of 95 ms and one dip of
  // 1 ms, in the same column, on a 100 ms scale.
  for (int i = 0; i < 1500; ++i) {
    const double t = 100.2 + i * 0.2;
    const float v = i == 700 ? 95.f : i == 701 ? 1.f : 4.f;
    ring.push({t, v, false});
  }
  chart.setSamples(ring, 400, kStart, "Hop 2");
  const double scale = chart.scaleMs();
  ASSERT_GE(scale, 95);
  const QImage image = drawnWhole(chart);
  const QRgb line = chart.palette().color(QPalette::Highlight).rgb();
  const QRect plot = chart.plotRect();
  auto lineReaches = [&](double ms) {
    const int y = static_cast<int>(plot.y() + plot.height() - ms / scale * plot.height() + 0.5);
    for (int x = plot.left(); x <= plot.right(); ++x)
      for (int dy = -1; dy <= 1; ++dy)
        if (image.pixel(x, y + dy) == line) return true;
    return false;
  };
  EXPECT_TRUE(lineReaches(95)) << "the spike was lost";
  EXPECT_TRUE(lineReaches(4));
  EXPECT_TRUE(lineReaches(1)) << "the dip was lost";
}

}  // namespace

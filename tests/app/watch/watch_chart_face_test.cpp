// What the chart shows of its hops: a title naming them, a legend of its
// lines and marks, an axis from the watch's start, a grid that shows under
// light and dark themes, texts that stay apart however narrow the chart,
// and a hover that the keys move.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/watch/watch_chart.h"
#include "tests/app/watch/chart_test_source.h"
#include "tests/support/dark_palette.h"

namespace {

using charttest::RowsSource;

// Rows count from 0 and hops from 1, so row 2 is hop 3. A single plotted row gives its full name,
// several only their numbers.
TEST(ChartTitle, NamesThePlottedHops) {
  const RowsSource source = RowsSource::steady(6, 60);
  const struct {
    std::vector<int> rows;
    const char* title;
  } cases[] = {{{}, "Round-trip times"},
               {{2}, "Round-trip times: Hop 3 (10.0.3.1)"},
               {{0, 2}, "Round-trip times: hops 1 and 3"},
               {{0, 1, 4}, "Round-trip times: hops 1, 2 and 5"},
               {{0, 1, 2, 3, 4, 5}, "Round-trip times: hops 1, 2, 3 and 4"},
               {{1, 9}, "Round-trip times: Hop 2 (10.0.2.1)"}};  // a row the watch no longer has
  // Row 9 is beyond the source's six rows and falls away, which leaves the one-hop form; of six
  // rows asked for, the first four are named.
  for (const auto& c : cases) {
    WatchChart chart;
    chart.resize(640, 220);
    chart.setRows(c.rows);
    chart.setSource(&source);
    EXPECT_EQ(chart.title().toStdString(), c.title);
    EXPECT_LE(chart.rows().size(), WatchChart::kMaxRows);
  }
}

// Row 1 is hop 2. When it is plotted, the start of loss is noted in that hop's entry; when it is
// not, the note becomes an entry of its own at the end. The "event" entry is expected only in the
// case that has an event.
TEST(ChartLegend, NamesEachLineAndMark) {
  const struct {
    const char* name;
    std::vector<int> rows;
    int lossStart;
    bool events;
    QStringList legend;
  } cases[] = {
      {"one hop", {3}, -1, false, {"Hop 4 (10.0.4.1)", "lost probe"}},
      {"loss starts at a plotted hop",
       {1, 3},
       1,
       false,
       {"Hop 2 (10.0.2.1), loss starts here", "Hop 4 (10.0.4.1)", "lost probe"}},
      {"loss starts at another hop",
       {3},
       1,
       true,
       {"Hop 4 (10.0.4.1)", "lost probe", "event", "loss starts at hop 2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RowsSource source = RowsSource::steady(4, 60);
    source.lossStart = c.lossStart;
    if (c.events) source.eventList = {{30, "Hop 3 now answers from 10.0.9.1"}};
    WatchChart chart;
    chart.resize(640, 220);
    chart.setRows(c.rows);
    chart.setSource(&source);
    EXPECT_EQ(chart.legend(), c.legend);
  }
}

// The view spans 300 s. Once the samples pass its end, the expected right edge is the next
// multiple of 15 s rather than the newest sample: 300.2 gives 315 and 400 gives 405.
TEST(ChartAxis, StartsAtTheWatchsStartUntilItFills) {
  const struct {
    double nowS, fromS, toS;
  } cases[] = {{0, 0, 300},     {0.2, 0, 300},    {60, 0, 300},
               {299.8, 0, 300}, {300.2, 15, 315}, {400, 105, 405}};
  for (const auto& c : cases) {
    const RowsSource source = RowsSource::steady(1, c.nowS, 0.2);
    WatchChart chart;
    chart.resize(640, 220);
    chart.setRows({0});
    chart.setSource(&source);
    EXPECT_DOUBLE_EQ(chart.viewFromS(), c.fromS) << c.nowS;
    EXPECT_DOUBLE_EQ(chart.viewToS(), c.toS) << c.nowS;
  }
}

// The weights add up to 1000, so the result runs from 0 for black to 255 for white; alpha is
// ignored.
int lightness(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

TEST(ChartGrid, ShowsUnderLightAndDarkThemes) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    RowsSource empty;
    empty.now = 60;
    empty.names = {"Hop 1"};
    // One row without samples: the hop exists, but no line of its own can be taken for the grid.
    empty.rows = {{}};
    WatchChart chart;
    if (dark) chart.setPalette(test_support::darkPalette());
    chart.resize(640, 220);
    chart.setRows({0});
    chart.setSource(&empty);
    QImage image(chart.size(), QImage::Format_RGB32);
    // Without DrawChildren the scroll bar, a child widget, stays out of the image.
    chart.render(&image, {}, {}, QWidget::DrawWindowBackground);
    // Read from the chart's own palette, so that each theme is measured against its own
    // background.
    const int base = lightness(chart.palette().color(QPalette::Base).rgb());
    const QRect plot = chart.plotRect();
    // Down the middle of an empty plot only the value grid crosses.
    int lines = 0, strongest = 0;
    // QRect's bottom() is the last pixel row inside, so the extra one takes in a line drawn on the
    // plot's lower edge.
    for (int y = plot.top(); y <= plot.bottom() + 1; ++y) {
      const int contrast = std::abs(lightness(image.pixel(plot.center().x(), y)) - base);
      strongest = std::max(strongest, contrast);
      // This counts pixel rows, so a line two pixels thick counts twice.
      if (contrast >= 40) ++lines;
    }
    EXPECT_GE(lines, 2) << "strongest contrast " << strongest;
  }
}

TEST(ChartText, StaysApartFromNarrowToWide) {
  for (const int rows : {1, 4})
    for (const QSize size :
         {QSize(200, 140), QSize(280, 160), QSize(412, 200), QSize(760, 220), QSize(1400, 300)}) {
      SCOPED_TRACE(testing::Message()
                   << rows << " hops at " << size.width() << "x" << size.height());
      // 400 s of samples take the axis past its first 300 s. With one hop, rows 1 to 3 asked for
      // below are not in the source.
      RowsSource source = RowsSource::steady(rows, 400);
      for (auto& n : source.names) n += " a-rather-long-name.core.example.org";
      source.lossStart = 0;
      WatchChart chart;
      chart.resize(size);
      chart.setRows({0, 1, 2, 3});
      chart.setSource(&source);
      const auto boxes = chart.textBoxes();
      for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_GE(boxes[i].box.left(), 0) << boxes[i].text.toStdString();
        EXPECT_LE(boxes[i].box.right(), size.width()) << boxes[i].text.toStdString();
        // Starting at i + 1 compares each pair once; boxes that only touch pass.
        for (size_t j = i + 1; j < boxes.size(); ++j)
          EXPECT_FALSE(boxes[i].box.intersects(boxes[j].box))
              << boxes[i].text.toStdString() << " / " << boxes[j].text.toStdString();
      }
    }
}

TEST(ChartKeys, ArrowsMoveTheHoverHomeAndEndJump) {
  // Thirteen minutes, so that the view holds the last five of them.
  const RowsSource source = RowsSource::steady(2, 780);
  WatchChart chart;
  chart.resize(640, 220);
  chart.setRows({0, 1});
  chart.setSource(&source);
  // The rows are one sequence on one chart: each key acts on the hover the key before it left, so
  // their order matters. Samples lie 1 s apart, hence 779 after 780.
  const struct {
    Qt::Key key;
    double atS;
    double viewFromS;
    bool following;
  } steps[] = {
      {Qt::Key_Left, 780, 480, true},   // from nothing: the newest in view
      {Qt::Key_Left, 779, 480, true},   //
      {Qt::Key_Right, 780, 480, true},  //
      {Qt::Key_Right, 780, 480, true},  // no further than the newest
      {Qt::Key_Home, 0, 0, false},      // the watch's first probe
      {Qt::Key_Left, 0, 0, false},      //
      {Qt::Key_Right, 1, 0, false},     //
      {Qt::Key_End, 780, 480, true},    // back to the newest, following
  };
  for (const auto& s : steps) {
    QTest::keyClick(&chart, s.key);
    ASSERT_TRUE(chart.hovered().has_value()) << s.atS;
    EXPECT_DOUBLE_EQ(chart.hovered()->atS, s.atS);
    EXPECT_DOUBLE_EQ(chart.viewFromS(), s.viewFromS) << s.atS;
    EXPECT_EQ(chart.following(), s.following) << s.atS;
    // What the pointer would show there, shown beside it.
    EXPECT_TRUE(QToolTip::text().startsWith("14:")) << QToolTip::text().toStdString();
    // The hover's time is turned back into a pixel, its share of the span times the plot's width:
    // 780 in a view from 480 lies 300 / 300 along, at the right edge. Samples are at most about
    // two pixels apart here, so the pixel is rounded, not cut off.
    EXPECT_EQ(
        QToolTip::text().toStdString(),
        chart
            .hoverText(chart.plotRect().left() +
                       static_cast<int>(std::lround((s.atS - chart.viewFromS()) / chart.spanS() *
                                                    chart.plotRect().width())))
            .toStdString());
  }
}

TEST(ChartKeys, ArrowsBringTheViewAlongPastItsEdge) {
  const RowsSource source = RowsSource::steady(1, 780);
  WatchChart chart;
  chart.resize(640, 220);
  chart.setRows({0});
  chart.setSource(&source);
  QTest::keyClick(&chart, Qt::Key_Home);
  // From 0, 300 presses reach the view's right edge at 300 s, and the 301st goes past it.
  for (int i = 0; i < 301; ++i) QTest::keyClick(&chart, Qt::Key_Right);
  ASSERT_TRUE(chart.hovered().has_value());
  EXPECT_DOUBLE_EQ(chart.hovered()->atS, 301);
  // The view must hold the hover and have left 0; how far it moves is left open.
  EXPECT_LE(chart.viewFromS(), 301);
  EXPECT_GE(chart.viewToS(), 301);
  EXPECT_GT(chart.viewFromS(), 0);
}

}  // namespace

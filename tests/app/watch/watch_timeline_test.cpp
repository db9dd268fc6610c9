// The chart as a timeline of the whole watch: zoomed by the wheel and the
// keys, panned by Shift and a drag, the scroll bar or the keys, and a
// period picked by a drag or by the keys, which the chart announces and
// describes to screen readers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cstdlib>
#include <ctime>

#include "app/watch/watch_chart.h"
#include "tests/app/watch/chart_test_source.h"

namespace {

using charttest::RowsSource;

// Drives a WatchChart with synthetic key, mouse and wheel events and checks the view, the picked
// period and the description that result. A test calls show() first, as that gives the chart its
// rows and its source of probes. The helpers turn times into pixels and back from the chart's
// current plot rectangle and view, so what they return holds only until the next zoom or pan.
// Expected numbers follow from a view that starts 300 s wide and tracks the newest probe.
class Timeline : public ::testing::Test {
 protected:
  void SetUp() override {
    // The descriptions hold local times such as 14:00:03, so the zone is fixed; tzset() makes the
    // C library read the new TZ.
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void show(double nowS, double everyS = 1) {
    source = RowsSource::steady(2, nowS, everyS);
    chart.resize(640, 240);
    // Row 1 comes first, and it is the one the descriptions speak of, as "Hop 2".
    chart.setRows({1, 0});
    chart.setSource(&source);
  }
  // Where the time `atS` is, and the time at `x`, in the view as it is.
  double xAt(double atS) const {
    const QRect p = chart.plotRect();
    return p.left() + (atS - chart.viewFromS()) / chart.spanS() * p.width();
  }
  double secondsPerPixel() const { return chart.spanS() / chart.plotRect().width(); }
  // `held` is the set of buttons down after the event, as Qt reports it: the left one during press
  // and move, none on release.
  void mouse(QEvent::Type type, double x, Qt::MouseButtons held,
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPointF at(x, chart.plotRect().center().y());
    QMouseEvent e(type, at, chart.mapToGlobal(at), Qt::LeftButton, held, mods);
    QApplication::sendEvent(&chart, &e);
  }
  void drag(double fromX, double toX, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    mouse(QEvent::MouseButtonPress, fromX, Qt::LeftButton, mods);
    mouse(QEvent::MouseMove, (fromX + toX) / 2, Qt::LeftButton, mods);
    mouse(QEvent::MouseMove, toX, Qt::LeftButton, mods);
    mouse(QEvent::MouseButtonRelease, toX, Qt::NoButton, mods);
  }
  void wheel(double x, int notches) {
    const QPointF at(x, chart.plotRect().center().y());
    // Qt counts wheel turns in eighths of a degree, 120 to a usual notch; a positive count zooms
    // in.
    QWheelEvent e(at, chart.mapToGlobal(at), {}, QPoint(0, 120 * notches), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &e);
  }

  // Declared before the chart, which is given a pointer to it: members are destroyed in reverse
  // order, so the source outlives the chart.
  RowsSource source;
  WatchChart chart;
};

TEST_F(Timeline, ZoomsByKeysAndWheelOutToTheWholeWatch) {
  show(1000);
  const struct {
    Qt::Key key;
    double spanS, viewToS;
  } steps[] = {
      {Qt::Key_Plus, 120, 1002},    // in, following the newest samples
      {Qt::Key_Plus, 60, 1002},     //
      {Qt::Key_Equal, 30, 1000.5},  // + without Shift
      {Qt::Key_Minus, 60, 1002},    //
      {Qt::Key_Minus, 120, 1002},   //
      {Qt::Key_Minus, 300, 1005},   //
      {Qt::Key_Minus, 600, 1020},   //
      {Qt::Key_Minus, 1800, 1800},  // the whole watch, from its start
      {Qt::Key_Minus, 1800, 1800},  // and no further
  };
  // Each step starts from the view the last one left, so the order of the table matters. The right
  // edge lies a little past the newest probe at 1000 s, by 2 s for a span of 120 s and by 20 s for
  // one of 600 s. At 1800 s the span exceeds the watch, so the view runs from 0 to 1800 instead.
  for (const auto& s : steps) {
    QTest::keyClick(&chart, s.key);
    EXPECT_DOUBLE_EQ(chart.spanS(), s.spanS) << s.spanS;
    EXPECT_DOUBLE_EQ(chart.viewToS(), s.viewToS) << s.spanS;
    EXPECT_TRUE(chart.following());
  }
  EXPECT_DOUBLE_EQ(chart.viewFromS(), 0);
  // The chart must also have asked its source for the whole stretch, not just moved its axis.
  EXPECT_LE(source.askedFromS, 0);
  EXPECT_GE(source.askedToS, 1000);
}

TEST_F(Timeline, AWatchOfDaysZoomsOutToAllOfIt) {
  show(3 * 86400 + 600, 120);
  for (int i = 0; i < 20; ++i) QTest::keyClick(&chart, Qt::Key_Minus);
  // The watch lasts ten minutes more than three days, so a span of three days would not hold it
  // and the widest is four. Twenty presses are more than the zoom steps needed; the extra ones
  // change nothing.
  EXPECT_DOUBLE_EQ(chart.spanS(), 4 * 86400);
  EXPECT_DOUBLE_EQ(chart.viewFromS(), 0);
}

TEST_F(Timeline, TheWheelZoomsAroundThePointer) {
  show(1000);
  QTest::keyClick(&chart, Qt::Key_PageUp);  // away from the newest samples
  // The view is 555 s to 855 s here, so this is 630 s, a quarter of the way in. Zoomed to 120 s
  // around it, the view starts at 600 s, and 630 s is again a quarter in.
  const double at = chart.viewFromS() + chart.spanS() / 4;
  const double x = xAt(at);
  wheel(x, 1);
  EXPECT_DOUBLE_EQ(chart.spanS(), 120);
  EXPECT_NEAR(xAt(at), x, 1);
  wheel(x, -1);
  EXPECT_DOUBLE_EQ(chart.spanS(), 300);
  EXPECT_NEAR(xAt(at), x, 1);
  // Out past the newest samples, the view stops at them.
  wheel(x, -1);
  // Keeping 630 s in place would put the view at 480 s to 1080 s, past the right edge of 1020 s.
  // It is held at that edge instead, and so follows the newest samples again.
  EXPECT_DOUBLE_EQ(chart.spanS(), 600);
  EXPECT_TRUE(chart.following());
}

TEST_F(Timeline, PansByKeysShiftDragAndTheScrollBar) {
  show(1000);
  auto* bar = chart.findChild<QScrollBar*>("WatchChartScroll");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->value(), bar->maximum());
  QTest::keyClick(&chart, Qt::Key_PageUp);
  // A page is half the span: 705 s less 150 s.
  EXPECT_DOUBLE_EQ(chart.viewFromS(), 555);
  EXPECT_FALSE(chart.following());
  // The bar counts in seconds from the start of the watch, its value being the left edge of the
  // view.
  EXPECT_EQ(bar->value(), 555);
  // A drag with Shift takes the timeline along with the pointer.
  const QRect p = chart.plotRect();
  drag(p.left() + 100, p.left() + 100 + p.width() / 3.0, Qt::ShiftModifier);
  // A third of the plot is 100 s, and dragging right brings earlier times into view: 555 s less
  // 100 s. The pointer moves in pixels, hence the tolerance.
  EXPECT_NEAR(chart.viewFromS(), 455, 1);
  EXPECT_FALSE(chart.pickedPeriod().has_value());
  bar->setValue(20);
  EXPECT_DOUBLE_EQ(chart.viewFromS(), 20);
  QTest::keyClick(&chart, Qt::Key_PageUp);
  EXPECT_DOUBLE_EQ(chart.viewFromS(), 0);  // not before the watch's start
  QTest::keyClick(&chart, Qt::Key_PageDown);
  EXPECT_DOUBLE_EQ(chart.viewFromS(), 150);
  // Back to the newest, and following them again.
  bar->setValue(bar->maximum());
  EXPECT_TRUE(chart.following());
  QTest::keyClick(&chart, Qt::Key_Home);
  EXPECT_FALSE(chart.following());
  QTest::keyClick(&chart, Qt::Key_End);
  EXPECT_TRUE(chart.following());
  EXPECT_DOUBLE_EQ(chart.viewToS(), 1005);
}

TEST_F(Timeline, ADragPicksAPeriodAndAClickDoesNot) {
  show(1000);
  QSignalSpy picked(&chart, &WatchChart::periodPicked);
  const QRect p = chart.plotRect();
  const struct {
    const char* name;
    double fromX, toX;
    bool picks;
    double fromS, toS;
  } cases[] = {
      {"left to right", p.left() + 60.0, p.left() + 300.0, true, 0, 0},
      {"right to left", p.left() + 300.0, p.left() + 60.0, true, 0, 0},
      {"a click", p.left() + 200.0, p.left() + 201.0, false, 0, 0},
      {"past the newest probe", p.left() + 300.0, p.right() + 0.0, true, 0, 1000},
  };
  // A `toS` of 0 means the end is worked out from the pixels. The last case drags to the plot's
  // right edge, near 1005 s, but the period must end at the newest probe, 1000 s.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    picked.clear();
    // Taken before the drag, from the view the drag will meet; min and max put the ends in time
    // order whichever way the pointer goes.
    const double a = chart.viewFromS() + (std::min(c.fromX, c.toX) - p.left()) * secondsPerPixel();
    const double b =
        c.toS > 0 ? c.toS
                  : chart.viewFromS() + (std::max(c.fromX, c.toX) - p.left()) * secondsPerPixel();
    // The earlier cases have left a period picked, and a click must neither replace nor clear it.
    const auto before = chart.pickedPeriod();
    drag(c.fromX, c.toX);
    if (!c.picks) {
      EXPECT_EQ(picked.count(), 0);
      EXPECT_EQ(chart.pickedPeriod(), before);
      continue;
    }
    ASSERT_EQ(picked.count(), 1);
    EXPECT_NEAR(picked[0][0].toDouble(), a, secondsPerPixel());
    EXPECT_NEAR(picked[0][1].toDouble(), b, secondsPerPixel());
    ASSERT_TRUE(chart.pickedPeriod().has_value());
    EXPECT_DOUBLE_EQ(chart.pickedPeriod()->first, picked[0][0].toDouble());
  }
}

TEST_F(Timeline, KeysMarkAPeriodAndGoBackToTheWholeWatch) {
  show(100);
  QSignalSpy picked(&chart, &WatchChart::periodPicked);
  QSignalSpy cleared(&chart, &WatchChart::periodCleared);
  const QString whole = chart.accessibleDescription();
  EXPECT_TRUE(whole.startsWith("Hop 2 (10.0.2.1), last 5 minutes:")) << whole.toStdString();

  // Escape forgets a period being marked.
  QTest::keyClick(&chart, Qt::Key_Home);
  QTest::keyClick(&chart, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(&chart, Qt::Key_Escape);
  QTest::keyClick(&chart, Qt::Key_Return);
  EXPECT_EQ(picked.count(), 0);

  QTest::keyClick(&chart, Qt::Key_Home);
  // Each arrow press moves by one probe, here 1 s: three from Home reach 3 s, twenty with Shift
  // extend the mark to 23 s, and one back leaves 22 s. Both ends count, which makes 20 probes.
  for (int i = 0; i < 3; ++i) QTest::keyClick(&chart, Qt::Key_Right);
  for (int i = 0; i < 20; ++i) QTest::keyClick(&chart, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(&chart, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(&chart, Qt::Key_Return);
  ASSERT_EQ(picked.count(), 1);
  EXPECT_DOUBLE_EQ(picked[0][0].toDouble(), 3);
  EXPECT_DOUBLE_EQ(picked[0][1].toDouble(), 22);
  // The description follows the period: 20 probes of hop 2, 3 s to 22 s.
  EXPECT_EQ(chart.accessibleDescription().toStdString(),
            "Hop 2 (10.0.2.1), 14:00:03\u201314:00:22: minimum 2.0 ms, average 2.2 ms, "
            "maximum 2.4 ms, 0 of 20 probes lost.");

  QTest::keyClick(&chart, Qt::Key_Delete);
  EXPECT_EQ(cleared.count(), 1);
  EXPECT_FALSE(chart.pickedPeriod().has_value());
  EXPECT_EQ(chart.accessibleDescription(), whole);
}

TEST_F(Timeline, TheDescriptionNamesTheStretchInView) {
  show(1000);
  QTest::keyClick(&chart, Qt::Key_PageUp);
  const QString d = chart.accessibleDescription();
  // The view is 555 s to 855 s, which is 9 min 15 s and 14 min 15 s after the first probe at
  // 14:00:00.
  EXPECT_TRUE(d.startsWith("Hop 2 (10.0.2.1), 14:09:15\u201314:14:15: ")) << d.toStdString();
}

}  // namespace

// Run on a small virtual screen of 1100 x 800 pixels, once at scale factor 1
// and once at 2 (QT_SCALE_FACTOR), where it is 550 x 400 logical pixels.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScreen>

#include "app/look/screen_fit.h"
#include "app/window/about_frm.h"
#include "tests/support/window_fixture.h"

namespace {

using support::WindowFixture;

TEST(FitOnScreen, MovesJustEnoughToLieWhollyOnTheArea) {
  const QRect area(0, 30, 800, 570);  // a panel takes the top 30 pixels
  struct Case {
    QRect frame;
    QPoint placed;
  };
  for (const Case& c : {
           Case{{100, 100, 400, 300}, {100, 100}},  // on it already
           Case{{500, 100, 400, 300}, {400, 100}},  // off to the right
           Case{{100, 400, 400, 300}, {100, 300}},  // off below
           Case{{-50, 10, 400, 300}, {0, 30}},      // off to the left and under the panel
           Case{{600, 500, 400, 300}, {400, 300}},  // off in both directions
           Case{{400, 300, 400, 300}, {400, 300}},  // exactly on the corner
           Case{{300, 200, 900, 700}, {0, 30}},     // larger than the area: its corner stays on it
       }) {
    EXPECT_EQ(fitOnScreen(c.frame, area), c.placed) << c.frame.x() << ',' << c.frame.y();
  }
}

class Placement : public ::testing::Test, public WindowFixture {
 protected:
  const QScreen* screen() const { return QGuiApplication::primaryScreen(); }
  double scale() const { return screen()->devicePixelRatio(); }
  // The design size at the screen's logical resolution.
  QSize designSize(int w, int h) const {
    const double d = screen()->logicalDotsPerInch();
    return {twipsToPx(w, d), twipsToPx(h, d)};
  }
};

TEST_F(Placement, TheSmallScreenIsSetUp) {
  ASSERT_EQ(screen()->geometry().size() * scale(), QSize(1100, 800));
  const double wanted = qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble();
  ASSERT_EQ(scale(), wanted);
}

TEST_F(Placement, TheMainWindowKeepsItsDesignSizeAndLiesWhollyOnTheScreen) {
  openShown();
  EXPECT_EQ(window->size(), designSize(6420 - 90, 5985 - 390));
  const QRect frame = window->frameGeometry();
  EXPECT_TRUE(screen()->availableGeometry().contains(frame)) << frame.y() << '+' << frame.height();
  // At scale 1 a fifth of the screen; at scale 2 a fifth across, and up
  // from a fifth just so far that the design frame ends at the bottom.
  EXPECT_EQ(frame.topLeft(),
            scale() == 1 ? QPoint(220, 160) : QPoint(110, 400 - designSize(0, 5985).height()));
}

TEST_F(Placement, TheAboutWindowLiesWhollyOnTheScreen) {
  openShown();
  get<QPushButton>("AboutB")->click();
  QApplication::processEvents();
  AboutFrm* about = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "AboutFrm" && w->isVisible()) about = static_cast<AboutFrm*>(w);
  ASSERT_NE(about, nullptr);
  const QRect frame = about->frameGeometry();
  EXPECT_TRUE(screen()->availableGeometry().contains(frame)) << frame.x() << '+' << frame.width();
  // At scale 1 a quarter of the screen; at scale 2 a quarter down, and left
  // from a quarter just so far that the design frame ends at the right edge.
  const int designWidth = about->width() + designSize(90, 0).width();
  EXPECT_EQ(frame.topLeft(), scale() == 1 ? QPoint(275, 200) : QPoint(550 - designWidth, 100));
  about->close();
  delete about;
}

}  // namespace

/*
 * Checks that the window follows the application's palette, both when it is dark before opening
 * and when it changes while the window is shown. The palette belongs to the whole application, so
 * the fixture saves it in SetUp and puts it back in TearDown; otherwise it would carry over into
 * later tests. The strip beside the tabs is judged by its painted pixels, the other surfaces by
 * the colours their widgets or grid item hold.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>

#include "tests/support/dark_palette.h"
#include "tests/support/window_fixture.h"

namespace {

using support::WindowFixture;

class Theme : public ::testing::Test, public WindowFixture {
 protected:
  void SetUp() override { light_ = QApplication::palette(); }
  void TearDown() override {
    // The window goes first, so that it does not have to handle the palette change below.
    window.reset();
    QApplication::setPalette(light_);
  }

  static void goDark() {
    QApplication::setPalette(test_support::darkPalette());
    QApplication::processEvents();
  }

  // The colour beside the tab bar, where no tab covers the window.
  QColor besideTheTabs() const {
    const QTabBar* bar = tabs()->tabBar();
    // Ten pixels to the right of the bar, at half its height.
    const QPoint at = bar->mapTo(window.get(), QPoint(bar->width() + 10, bar->height() / 2));
    EXPECT_LT(at.x(), window->width()) << "the tabs fill the width; nothing to see beside them";
    return window->grab().toImage().pixelColor(at);
  }

  QPalette light_;
};

TEST_F(Theme, ADarkPaletteLeavesNoLightStripAndReachesEverySurface) {
  const QColor dark = test_support::darkPalette().color(QPalette::Window);
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(besideTheTabs(), dark);
    EXPECT_EQ(get<QLabel>("Label1")->palette().color(QPalette::WindowText),
              test_support::darkPalette().color(QPalette::WindowText));
    EXPECT_EQ(get<QLineEdit>("VersionName")->palette().color(QPalette::Base),
              test_support::darkPalette().color(QPalette::Base));
    // While the grid is empty its row 0 shows, drawn like a header.
    EXPECT_EQ(get<QTableWidget>("Grid1")->item(0, 0)->background().color(),
              test_support::darkPalette().color(QPalette::Button));
    // The picture and the red title keep their design colours.
    EXPECT_EQ(get<QLabel>("Label7")->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(get<QLabel>("Picture1")->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
  };
  goDark();
  openShown();
  check("dark from the start");

  QApplication::setPalette(light_);
  QApplication::processEvents();
  // Passing through light makes the next dark check depend on a change made while the window is
  // open, not on its opening colours.
  EXPECT_EQ(besideTheTabs(), light_.color(QPalette::Window)) << "back to light";
  goDark();
  check("turned dark while running");
}

TEST_F(Theme, TheAboutTextStaysDarkOnItsLightPicture) {
  goDark();
  openShown();
  get<QPushButton>("AboutB")->click();
  QApplication::processEvents();
  QWidget* about = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "AboutFrm" && w->isVisible()) about = w;
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->findChild<QLabel*>("Label5")->palette().color(QPalette::WindowText),
            QColor(Qt::black));
  EXPECT_EQ(about->findChild<QLabel*>("Label7")->palette().color(QPalette::WindowText),
            QColor(Qt::red));
  about->close();
  // Deleted here so that no About window is left among the top-level widgets for a later test.
  delete about;
}

}  // namespace

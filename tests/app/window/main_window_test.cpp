/*
 * Opens the main window through a local fixture and checks that it starts on the Info page with
 * the version boxes already filled from the fake layer.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabWidget>

#include "tests/support/window_fixture.h"

namespace {

TEST(MainWindow, OpensOnTheFilledInfoPage) {
  support::WindowFixture rig;
  Mainfrm& w = rig.open();
  w.show();
  auto* tabs = w.findChild<QTabWidget*>("SSTab1");
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(w.findChild<QLineEdit*>("VersionNumber")->text(), "1.1");
  EXPECT_EQ(w.findChild<QLineEdit*>("VersionName")->text(), "Fake sockets");
}

}  // namespace

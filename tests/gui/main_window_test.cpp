/*
 * Opens the main window on a default fake platform and checks that the tab at index 1 is in front,
 * already showing the fake's version and description.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabWidget>

#include "app/main_window.h"
#include "tests/mock/fake_platform.h"

namespace {

TEST(MainWindow, OpensOnTheFilledInfoPage) {
  fake::FakePlatform fp;
  auto p = fp.platform();
  Mainfrm w(p);
  w.show();
  auto* tabs = w.findChild<QTabWidget*>("SSTab1");
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(w.findChild<QLineEdit*>("VersionNumber")->text(), "1.1");
  EXPECT_EQ(w.findChild<QLineEdit*>("VersionName")->text(), "Fake sockets");
}

}  // namespace

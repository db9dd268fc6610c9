/*
 * Opens the About window from the main window's AboutB button and checks its place, controls and
 * life from press to unload. Tests get the window through pressAbout, which returns it only when
 * exactly one is visible, and measure its position against quarterOfTheScreen. Tests that close it
 * hold it in a QPointer and call settle before looking, because deletion is deferred and the
 * pointer turns null only once that has run.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cmath>

#include "app/window/about_frm.h"
#include "tests/support/title_font.h"
#include "tests/support/window_fixture.h"

namespace {

using support::WindowFixture;

class About : public ::testing::Test, public WindowFixture {
 protected:
  void SetUp() override { openShown(); }

  // Hidden About windows are left out, so a count of one means one that the user can see.
  static QList<AboutFrm*> aboutWindows() {
    QList<AboutFrm*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* a = qobject_cast<AboutFrm*>(w); a && a->isVisible()) found << a;
    return found;
  }

  // Null stands for no visible About window as well as for more than one, so a caller must check
  // the result before using it.
  AboutFrm* pressAbout() {
    get<QPushButton>("AboutB")->click();
    QApplication::processEvents();
    const auto found = aboutWindows();
    return found.size() == 1 ? found.front() : nullptr;
  }

  // processEvents alone does not deliver deferred deletes when called outside a running event
  // loop, so they are sent explicitly, for all objects.
  static void settle() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Rounds rather than truncates: a width of 1366 gives 341.5 and so 342. The screen's own origin
  // is added because a second screen need not start at 0,0.
  QPoint quarterOfTheScreen() const {
    const QRect s = window->screen()->geometry();
    return {s.x() + static_cast<int>(std::lround(s.width() / 4.0)),
            s.y() + static_cast<int>(std::lround(s.height() / 4.0))};
  }
};

TEST_F(About, OpensAtAQuarterOfTheScreenWithoutAnyBoxOfItsOwn) {
  // Away from the expected spot, so a position taken from the main window would not pass for the
  // screen's quarter.
  window->move(10, 10);
  AboutFrm* about = pressAbout();
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->objectName(), "AboutFrm");
  EXPECT_EQ(about->windowTitle(), "About Netsonde Ver 1.0, 32bits");
  EXPECT_EQ(about->frameGeometry().topLeft(), quarterOfTheScreen());
  EXPECT_FALSE(about->isModal());
  EXPECT_FALSE(about->windowIcon().isNull());
  const Qt::WindowFlags f = about->windowFlags();
  // Qt::Tool shares bits with Qt::Dialog and Qt::Popup, so the whole type field is compared
  // instead of testing for one bit.
  EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool) << "a tool window: not in the task bar";
  EXPECT_FALSE(f & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(f & Qt::WindowSystemMenuHint);
  EXPECT_EQ(about->minimumSize(), about->maximumSize());
}

TEST_F(About, ItsControls) {
  AboutFrm* about = pressAbout();
  ASSERT_NE(about, nullptr);
  struct Control {
    const char* name;
    const char* caption;
    int x, y, w, h;  // w == 0: fits its text
  };
  const Control controls[] = {
      {"Picture1", nullptr, 3000, 240, 480, 480},
      {"Label7", "Netsonde", 3720, 360, 0, 0},
      {"Label5", "Trace route and Ping are compatible with RawSocket and MS Icmp.dll", 120, 2640, 0,
       0},
      {"AboutOK", "OK", 5760, 3360, 735, 375},
  };
  // A null caption skips the label text check, as for Picture1. Button rows must have a caption,
  // since theirs is compared without that test.
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    auto* w = about->findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr);
    if (auto* l = qobject_cast<QLabel*>(w); l && c.caption) {
      EXPECT_EQ(l->text(), c.caption);
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
      EXPECT_EQ(b->text(), c.caption);
    }
    EXPECT_EQ(w->pos(), QPoint(px(c.x), px(c.y)));
    EXPECT_EQ(w->size(), c.w ? QSize(px(c.w), px(c.h)) : w->sizeHint());
    EXPECT_TRUE(about->rect().contains(w->geometry())) << "shows whole";
  }
  auto* title = about->findChild<QLabel*>("Label7");
  EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(Qt::red));
  support::expectSignatureLook(title);
  EXPECT_TRUE(about->findChild<QPushButton*>("AboutOK")->isDefault());
}

TEST_F(About, TheMainWindowStaysUsable) {
  AboutFrm* about = pressAbout();
  ASSERT_NE(about, nullptr);
  get<QPushButton>("Cancel")->click();
  EXPECT_EQ(get<QLineEdit>("VersionName")->text(), "");
  EXPECT_TRUE(window->isEnabled());
  EXPECT_TRUE(about->isVisible());
}

TEST_F(About, PressingAboutAgainPlacesTheSameWindowAgain) {
  QPointer<AboutFrm> first = pressAbout();
  ASSERT_TRUE(first);
  // Moved away first, so the last check holds only if the second press places the window again.
  first->move(0, 0);
  AboutFrm* second = pressAbout();
  EXPECT_EQ(second, first.data());
  EXPECT_EQ(aboutWindows().size(), 1);
  EXPECT_EQ(second->frameGeometry().topLeft(), quarterOfTheScreen());
}

TEST_F(About, EnterPressesOkAndOkUnloadsIt) {
  QPointer<AboutFrm> about = pressAbout();
  ASSERT_TRUE(about);
  // The key goes to the window, not to the button, so it works only through the default button.
  QTest::keyClick(about.data(), Qt::Key_Return);
  settle();
  EXPECT_TRUE(about.isNull()) << "unloaded, not just hidden";
  EXPECT_TRUE(aboutWindows().isEmpty());

  // The next About makes a new window, at the usual place.
  QPointer<AboutFrm> again = pressAbout();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->frameGeometry().topLeft(), quarterOfTheScreen());
  QTest::mouseClick(again->findChild<QPushButton*>("AboutOK"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(again.isNull());
}

TEST_F(About, OnlyOkAndEscapeCloseIt) {
  QPointer<AboutFrm> about = pressAbout();
  ASSERT_TRUE(about);
  about->close();  // what a window manager's close request does
  settle();
  ASSERT_TRUE(about);
  EXPECT_TRUE(about->isVisible());

  QTest::keyClick(about.data(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(about) << "Escape leaves it open";
  EXPECT_TRUE(aboutWindows().isEmpty());
  // It opens again afresh.
  EXPECT_NE(pressAbout(), nullptr);
}

}  // namespace

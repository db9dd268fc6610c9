// How the program ends: the Exit buttons end it at once, whatever runs; the
// close box cleans up and lets the window close, and the program goes on as
// long as the About window is open. Each case runs in a child process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/window/main_window.h"
#include "tests/support/window_fixture.h"

namespace {

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

void say(const char* text) {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

QWidget* aboutWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "AboutFrm" && w->isVisible()) return w;
  return nullptr;
}

class ProgramEnd : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Clicks the Exit button from inside a handler that is itself processing
// events, as a run does while it waits.
void exitFromANestedLoop(const char* button, bool withAbout) {
  support::WindowFixture rig;
  rig.fp.onCleanup = [] { say("cleanup"); };
  Mainfrm& w = rig.open(support::WindowFixture::Exit::Real);
  w.show();
  if (withAbout) w.showAbout();
  QTimer::singleShot(0, &w, [&] {
    QTimer::singleShot(10, &w, [&] { w.findChild<QPushButton*>(button)->click(); });
    QEventLoop wait;
    QTimer::singleShot(3000, &wait, &QEventLoop::quit);
    wait.exec();
    say("the handler went on");
  });
  QTimer::singleShot(5000, [] {
    say("still running");
    std::exit(3);
  });
  QApplication::exec();
  say("the event loop returned");
  std::exit(4);
}

TEST_P(ProgramEnd, ExitEndsTheProgramAtOnce) {
  EXPECT_EXIT(exitFromANestedLoop(GetParam(), false), ::testing::ExitedWithCode(0),
              AllOf(HasSubstr("cleanup"), Not(HasSubstr("went on")), Not(HasSubstr("returned"))));
}

INSTANTIATE_TEST_SUITE_P(EveryPage, ProgramEnd,
                         ::testing::Values("ExitServ", "ExitC", "Command4", "Command2", "ExitPing",
                                           "TraceExit"));

class CloseBox : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CloseBox, ExitTakesTheAboutWindowAlong) {
  EXPECT_EXIT(exitFromANestedLoop("ExitC", true), ::testing::ExitedWithCode(0),
              AllOf(HasSubstr("cleanup"), Not(HasSubstr("went on"))));
}

// The program as main() runs it: the last window closed ends the event loop.
void closeTheWindow(bool withAbout) {
  QApplication::setQuitOnLastWindowClosed(true);
  support::WindowFixture rig;
  Mainfrm& w = rig.open(support::WindowFixture::Exit::Real);
  w.show();
  if (withAbout) w.showAbout();
  QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [] { say("last window closed"); });
  QTimer::singleShot(0, &w, [&] {
    w.close();
    std::fprintf(stderr, "closed: visible=%d cleanups=%d\n", w.isVisible(), rig.fp.cleanups);
    QTimer::singleShot(200, [&] {
      QWidget* about = aboutWindow();
      std::fprintf(stderr, "200 ms later: about=%d\n", about != nullptr);
      if (about) about->findChild<QPushButton*>("AboutOK")->click();
    });
  });
  QTimer::singleShot(5000, [] {
    say("still running");
    std::exit(3);
  });
  const int status = QApplication::exec();
  std::fprintf(stderr, "returned %d, cleanups=%d\n", status, rig.fp.cleanups);
  std::exit(status);
}

TEST_F(CloseBox, CleansUpAndEndsTheProgram) {
  EXPECT_EXIT(
      closeTheWindow(false), ::testing::ExitedWithCode(0),
      ContainsRegex("last window closed\nclosed: visible=0 cleanups=1\nreturned 0, cleanups=1"));
}

TEST_F(CloseBox, AnOpenAboutWindowKeepsTheProgramGoingUntilOk) {
  EXPECT_EXIT(closeTheWindow(true), ::testing::ExitedWithCode(0),
              ContainsRegex("closed: visible=0 cleanups=1\n200 ms later: about=1\n"
                            "last window closed\nreturned 0, cleanups=1"));
}

// The close box pressed while a run waits inside its handler: with no
// window left, the program ends then and there.
void closeDuringARun(bool withAbout) {
  QApplication::setQuitOnLastWindowClosed(true);
  support::WindowFixture rig;
  rig.fp.onCleanup = [] { say("cleanup"); };
  Mainfrm& w = rig.open(support::WindowFixture::Exit::Real);
  w.show();
  if (withAbout) w.showAbout();
  QTimer::singleShot(0, &w, [&] {
    if (!w.beginRun()) return;
    QTimer::singleShot(10, &w, [&] { w.close(); });
    if (withAbout) {
      QTimer::singleShot(200, [&] {
        say("about still open");
        if (QWidget* about = aboutWindow()) about->findChild<QPushButton*>("AboutOK")->click();
      });
    }
    QEventLoop wait;
    QTimer::singleShot(3000, &wait, &QEventLoop::quit);
    wait.exec();
    say("the run went on");
    w.endRun();
  });
  QTimer::singleShot(5000, [] {
    say("still running");
    std::exit(3);
  });
  QApplication::exec();
  say("the event loop returned");
  std::exit(4);
}

TEST_F(CloseBox, DuringARunEndsTheProgramWhenNoWindowIsLeft) {
  EXPECT_EXIT(closeDuringARun(false), ::testing::ExitedWithCode(0),
              AllOf(HasSubstr("cleanup"), Not(HasSubstr("went on")), Not(HasSubstr("returned"))));
  EXPECT_EXIT(closeDuringARun(true), ::testing::ExitedWithCode(0),
              AllOf(ContainsRegex("cleanup\n.*about still open"), Not(HasSubstr("went on"))));
}

}  // namespace

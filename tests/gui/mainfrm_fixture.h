// A main window on the fake layer. The fake is set up first, then open()
// builds the window, whose Load runs at once, and shows it.
#pragma once

#include <QApplication>
#include <QScreen>
#include <QTabWidget>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/main_window.h"
#include "app/twips.h"
#include "tests/mock/fake_platform.h"

namespace gui_test {

class MainfrmFixture {
 public:
  fake::FakePlatform fake;
  std::unique_ptr<Mainfrm> window;
  std::optional<int> exitStatus;  // set when the program would have ended

  Mainfrm& open() {
    platform_.emplace(fake.platform());
    window = std::make_unique<Mainfrm>(*platform_);
    window->setExitFunction([this](int status) { exitStatus = status; });
    window->show();
    QApplication::processEvents();
    return *window;
  }

  template <class T = QWidget>
  T* get(const char* name) const {
    return window->findChild<T*>(QString::fromLatin1(name));
  }

  QTabWidget* tabs() const { return get<QTabWidget>("SSTab1"); }

  void showPage(int index) {
    tabs()->setCurrentIndex(index);
    QApplication::processEvents();
  }

  double dpi() const { return window->screen()->logicalDotsPerInch(); }
  int px(int twips) const { return twipsToPx(twips, dpi()); }

  // Where a control sits relative to the tab control's corner.
  QRect placeOf(const QWidget* w) const {
    return QRect(w->mapTo(tabs(), QPoint(0, 0)), w->size());
  }

 private:
  std::optional<platform::Platform> platform_;
};

}  // namespace gui_test

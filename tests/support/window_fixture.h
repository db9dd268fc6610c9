// The main window as every window and page test builds it: on the fake
// layer, which the test scripts first through `fp`, or on the real one
// (in the lab); either of them as it is, or behind the responsive layer as
// the program runs it.
// Its Load runs as it is built. Helpers find, type and click by name.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/look/twips.h"
#include "app/wait/responsive_platform.h"
#include "app/widgets/output_box.h"
#include "app/window/main_window.h"
#include "platform/linux/platform.h"
#include "tests/mock/fake_platform.h"

namespace support {

class WindowFixture {
 public:
  // Where "Exit" leads: to exitStatus, or out of the process as in the program.
  enum class Exit { Recorded, Real };
  // Whether the window calls the layer directly or through the responsive
  // layer, which runs the calls that block on the network as a wait.
  enum class Layer { Direct, Responsive };

  fake::FakePlatform fp;

 private:
  // Declared before the window, which uses them until it is gone.
  std::unique_ptr<platform::LinuxPlatform> linux_;
  std::unique_ptr<ResponsivePlatform> responsive_;
  std::optional<platform::Platform> parts_;

 public:
  std::unique_ptr<Mainfrm> window;
  std::optional<int> exitStatus;  // set when the program would have ended

  // Builds the window, a new one each time.
  Mainfrm& open(Exit exit = Exit::Recorded, Layer layer = Layer::Direct) {
    return open(fp.platform(), exit, layer);
  }
  Mainfrm& open(platform::Platform parts, Exit exit = Exit::Recorded, Layer layer = Layer::Direct) {
    window.reset();
    parts_.reset();
    responsive_.reset();
    if (layer == Layer::Responsive) responsive_ = std::make_unique<ResponsivePlatform>(parts);
    parts_.emplace(responsive_ ? responsive_->platform() : parts);
    window = std::make_unique<Mainfrm>(*parts_);
    if (exit == Exit::Recorded)
      window->setExitFunction([this](int status) { exitStatus = status; });
    return *window;
  }
  Mainfrm& openOnLinux(Exit exit = Exit::Recorded, Layer layer = Layer::Direct) {
    if (!linux_) linux_ = std::make_unique<platform::LinuxPlatform>();
    return open(linux_->platform(), exit, layer);
  }
  // The layer the open window calls.
  const platform::Platform& layer() const { return *parts_; }
  // The real layer itself, after openOnLinux: what the program's watches
  // probe on while the window goes through the responsive layer.
  platform::Platform linuxLayer() const { return linux_->platform(); }
  // Builds and shows it, with what showing brings processed.
  Mainfrm& openShown(Exit exit = Exit::Recorded, Layer layer = Layer::Direct) {
    open(exit, layer);
    return show();
  }
  Mainfrm& show() {
    window->show();
    QApplication::processEvents();
    return *window;
  }
  // The window, built on first use so that a test may script the fake first.
  Mainfrm& ensureOpen(Exit exit = Exit::Recorded) { return window ? *window : open(exit); }

  template <class T = QWidget>
  T* get(const char* name) const {
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  std::string text(const char* box) const { return get<OutputBox>(box)->text().toStdString(); }
  void type(const char* field, const std::string& text) const {
    get<QLineEdit>(field)->setText(QString::fromStdString(text));
  }
  void click(const char* button) const { get<QPushButton>(button)->click(); }
  // A click that a run sees when it next processes its events.
  void clickLater(const char* button) const {
    QMetaObject::invokeMethod(get<QPushButton>(button), &QPushButton::click, Qt::QueuedConnection);
  }

  QTabWidget* tabs() const { return get<QTabWidget>("SSTab1"); }
  void showPage(int index) const {
    tabs()->setCurrentIndex(index);
    QApplication::processEvents();
  }

  double dpi() const { return window->screen()->logicalDotsPerInch(); }
  int px(int twips) const { return twipsToPx(twips, dpi()); }
  // Where a control sits relative to the tab control's corner.
  QRect placeOf(const QWidget* w) const { return QRect(w->mapTo(tabs(), QPoint(0, 0)), w->size()); }

  // The lines of a box's text, split at CR+LF.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
      out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return out;
  }
};

}  // namespace support

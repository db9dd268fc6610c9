// The program as main() starts it, reporting its first paint.
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>

#include "app/main_window.h"
#include "bench/startup/first_paint.h"
#include "platform/linux/platform.h"

namespace {
// Ready means that the tab at index 1 is current and the version field has text; a control that is
// not found counts as not ready.
bool infoFilled(QWidget* w) {
  auto* tabs = w->findChild<QTabWidget*>("SSTab1");
  auto* version = w->findChild<QLineEdit*>("VersionNumber");
  return tabs && tabs->currentIndex() == 1 && version && !version->text().isEmpty();
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  platform::LinuxPlatform layer;
  platform::Platform p = layer.platform();
  Mainfrm window(p);
  // The filter goes in before show(), so the first paint cannot slip past it.
  bench::reportFirstPaint(&window, infoFilled);
  window.show();
  return app.exec();
}

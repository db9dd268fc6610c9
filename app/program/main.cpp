#include <QApplication>

#include "app/program/command_line.h"
#include "app/wait/responsive_platform.h"
#include "app/watch/watch_window.h"
#include "app/window/main_window.h"
#include "platform/linux/platform.h"

int main(int argc, char** argv) {
  std::optional<QString> watch;
  if (const auto status = handleCommandLine(argc, argv, &watch)) return *status;
  QApplication app(argc, argv);
  // The window's class then names netsonde.desktop, so that docks and task
  // bars show the menu entry's name and icon.
  QGuiApplication::setDesktopFileName("netsonde");
  platform::LinuxPlatform layer;
  // The window keeps processing its events while a call waits on the network.
  ResponsivePlatform responsive(layer.platform());
  platform::Platform p = responsive.platform();
  Mainfrm window(p);
  window.show();
  // Watches probe side by side on the layer itself, not as the window's wait.
  window.setWatchLayer(layer.platform());
  if (watch) window.openWatch(*watch);
  const int status = app.exec();
  finishClosedWatches();
  return status;
}

#include <QApplication>

#include "app/command_line.h"
#include "app/main_window.h"
#include "app/responsive_platform.h"
#include "platform/linux/platform.h"

int main(int argc, char** argv) {
  if (const auto status = handleCommandLine(argc, argv)) return *status;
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
  return app.exec();
}

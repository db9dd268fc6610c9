#include <QApplication>

#include "app/command_line.h"
#include "app/main_window.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (const auto status = handleCommandLine(argc, argv)) return *status;
  QApplication app(argc, argv);
  // The window's class then names netsonde.desktop, so that docks and task
  // bars show the menu entry's name and icon.
  QGuiApplication::setDesktopFileName("netsonde");
  platform::LinuxPlatform layer;
  platform::Platform p = layer.platform();
  Mainfrm window(p);
  window.show();
  return app.exec();
}

#include <QApplication>
#include <cstdio>

#include "app/program/command_line.h"
#include "app/program/display_check.h"
#include "app/wait/responsive_platform.h"
#include "app/window/main_window.h"
#include "platform/linux/descriptor_limit.h"
#include "platform/linux/platform.h"

int main(int argc, char** argv) {
  std::optional<WatchRequest> watch;
  if (const auto status = handleCommandLine(argc, argv, &watch)) return *status;
  // The toolkit would abort, core and all, where it finds no display.
  if (displayMissing(argc, argv)) {
    std::fputs(kNoDisplayText, stderr);
    return 1;
  }
  // Every descriptor the session allows, before the toolkit takes its own:
  // a soft limit of 1024 is soon reached by a scan or several watches.
  platform::raiseDescriptorLimit();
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
  // What a run would otherwise make at its first wait, made while there is
  // room for it.
  responsive.prepare();
  // Watches probe side by side on the layer itself, not as the window's wait.
  window.setWatchLayer(layer.platform());
  if (watch) window.openWatch(*watch);
  return app.exec();
}

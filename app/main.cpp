#include <QApplication>

#include "app/main_window.h"
#include "app/responsive_platform.h"
#include "platform/linux/platform.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  platform::LinuxPlatform layer;
  // The window keeps processing its events while a call waits on the network.
  ResponsivePlatform responsive(layer.platform());
  platform::Platform p = responsive.platform();
  Mainfrm window(p);
  window.show();
  return app.exec();
}

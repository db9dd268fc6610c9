#include <QApplication>

#include "app/main_window.h"
#include "platform/linux/platform.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  platform::LinuxPlatform layer;
  platform::Platform p = layer.platform();
  Mainfrm window(p);
  window.show();
  return app.exec();
}

// Writes pictures of the six pages and of the About window, as the program
// shows them at load, into the folder given as the first argument; with
// "dark" after it, under a dark Fusion palette, into files named *-dark.png.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

#include "app/window/about_frm.h"
#include "app/window/main_window.h"
#include "platform/linux/platform.h"
#include "tests/support/dark_palette.h"

int main(int argc, char** argv) {
  const std::optional<bool> asked = test_support::darkLookAsked(argc, argv);
  if (!asked) return 2;
  const bool dark = *asked;
  QApplication app(argc, argv);
  if (dark) test_support::useDarkLook();
  const auto fileName = [dark](const char* light) {
    QString name = QString::fromLatin1(light);
    if (dark) name.replace(".png", "-dark.png");
    return name;
  };
  const QDir out(QString::fromLocal8Bit(argv[1]));
  platform::LinuxPlatform layer;
  platform::Platform p = layer.platform();
  Mainfrm window(p);
  window.show();
  auto* tabs = window.findChild<QTabWidget*>("SSTab1");
  const char* files[] = {"page-services.png", "page-info.png", "page-finger.png",
                         "page-lookup.png",   "page-ping.png", "page-trace.png"};
  bool ok = true;
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    QApplication::processEvents();
    ok &= window.grab().save(out.filePath(fileName(files[i])));
  }
  tabs->setCurrentIndex(1);
  window.findChild<QPushButton*>("AboutB")->click();
  QApplication::processEvents();
  auto* about = QApplication::activeWindow() ? qobject_cast<AboutFrm*>(QApplication::activeWindow())
                                             : nullptr;
  if (!about) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "AboutFrm") about = static_cast<AboutFrm*>(w);
  }
  ok &= about && about->grab().save(out.filePath(fileName("about.png")));
  std::printf("dpi %g\n", window.screen()->logicalDotsPerInch());
  return ok ? 0 : 1;
}

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "app/program/command_line.h"
#include "app/program/display_check.h"
#include "app/wait/responsive_platform.h"
#include "app/watch/watch_window.h"
#include "app/window/main_window.h"
#include "platform/linux/descriptor_limit.h"
#include "platform/linux/platform.h"

namespace {

class SteadyClock : public net::WatchClock {
 public:
  net::WatchTime now() const override { return std::chrono::steady_clock::now(); }
};

// The report for scripts: no display, no widgets, progress only where a
// person reads standard error.
int report(int argc, char** argv, const ReportRequest& request) {
  platform::raiseDescriptorLimit();
  QCoreApplication app(argc, argv);
  platform::LinuxPlatform layer;
  SteadyClock clock;
  const bool progress = isatty(STDERR_FILENO) == 1;
  ReportRun run(layer.platform(), clock, request, [progress](const std::string& line) {
    if (progress) std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
  });
  int status = ReportRun::kNeverAnswered;
  QTimer::singleShot(0, &app, [&] {
    run.start([&](int s) {
      status = s;
      app.quit();
    });
  });
  app.exec();
  if (progress) std::fputs("\r\x1b[K", stderr);
  if (!run.error().empty()) std::fprintf(stderr, "netsonde: %s\n", run.error().c_str());
  std::fputs(run.output().c_str(), stdout);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<WatchRequest> watch;
  std::optional<ReportRequest> asked;
  std::optional<QString> open;
  if (const auto status = handleCommandLine(argc, argv, &watch, &asked, &open)) return *status;
  if (asked) return report(argc, argv, *asked);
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
  if (open)
    if (WatchFrm* saved = window.openWatch(WatchRequest{})) saved->openReport(*open);
  return app.exec();
}

// Times a full scan of the Services page under "all" (2000 lookups, with
// the label and the grid updating as they do for the user) against a plain
// loop of the same 2000 getservbyport_r calls, and reports how long the
// window went without handling its events during the scan. The window runs
// behind the responsive layer as main() runs it; each round scans with the
// window hidden, then shown, then runs the loop.
//
//   services_bench [rounds] [only]   (rounds default 5; prints medians)
//
// `only` (hidden, shown or loop) runs that part alone, for a profiler.
//
// QT_QPA_PLATFORM picks the window system (offscreen unless set; under
// xvfb-run, xcb).
#include <netdb.h>
#include <netinet/in.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/wait/responsive_platform.h"
#include "app/window/main_window.h"
#include "platform/linux/platform.h"

namespace {

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Counts the label's repaints, to show the UI kept updating.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

double plainLoopMs() {
  QElapsedTimer t;
  t.start();
  int found = 0;
  for (int port = 1; port <= 1000; ++port) {
    for (const char* proto : {"tcp", "udp"}) {
      servent entry{}, *result = nullptr;
      char buf[1024];
      if (getservbyport_r(htons(static_cast<uint16_t>(port)), proto, &entry, buf, sizeof buf,
                          &result) == 0 &&
          result)
        ++found;
    }
  }
  const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
  if (found == 0) std::fprintf(stderr, "warning: the services database gave nothing\n");
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  const auto runs = [&](const char* part) { return only.isEmpty() || only == part; };

  platform::LinuxPlatform layer;
  ResponsivePlatform responsive(layer.platform());
  platform::Platform p = responsive.platform();
  Mainfrm window(p);
  window.setExitFunction([](int) {});
  window.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(0);
  window.findChild<QRadioButton*>("OpProto(2)")->setChecked(true);
  auto* go = window.findChild<QPushButton*>("GoServices");
  auto* grid = window.findChild<QTableWidget*>("Grid1");
  auto* label = window.findChild<QLabel*>("Label12");
  PaintCounter painted;
  label->installEventFilter(&painted);

  // A 1 ms timer: the longest gap between its firings during a scan is the
  // longest the window went without handling events.
  QElapsedTimer sinceTick;
  qint64 longestGapNs = 0;
  bool scanning = false;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (scanning) longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
    sinceTick.start();
  });
  tick.start();

  std::vector<double> hiddenScans, scans, loops, gaps, paints;
  int rows = 0;
  const auto scanOnce = [&] {
    longestGapNs = 0;
    painted.paints = 0;
    QApplication::processEvents();
    sinceTick.start();
    scanning = true;
    QElapsedTimer t;
    t.start();
    go->click();
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    scanning = false;
    rows = grid->rowCount() - 1;
    return ms;
  };
  for (int r = 0; r < rounds; ++r) {
    if (runs("hidden")) {
      window.hide();
      QApplication::processEvents();
      hiddenScans.push_back(scanOnce());
    }
    if (runs("shown")) {
      window.show();
      QApplication::processEvents();
      scans.push_back(scanOnce());
      gaps.push_back(static_cast<double>(std::max(longestGapNs, sinceTick.nsecsElapsed())) / 1e6);
      paints.push_back(painted.paints);
    }
    if (runs("loop")) loops.push_back(plainLoopMs());
  }

  const double hidden = median(hiddenScans), scan = median(scans), loop = median(loops);
  std::printf("platform            %s\n", qPrintable(QGuiApplication::platformName()));
  std::printf("rows found          %d (label ends at %s)\n", rows, qPrintable(label->text()));
  std::printf("full scan, hidden   %.1f ms (median of %d)\n", hidden, rounds);
  std::printf("full scan, shown    %.1f ms (median of %d)\n", scan, rounds);
  std::printf("plain loop, 2000    %.2f ms (median of %d)\n", loop, rounds);
  // The machine's speed drifts between rounds; a round's own ratio does not.
  const auto perRound = [&](const std::vector<double>& part) {
    std::vector<double> ratios;
    for (size_t r = 0; r < part.size() && r < loops.size(); ++r)
      ratios.push_back(part[r] / loops[r]);
    return median(ratios);
  };
  if (loop > 0) {
    // A scan, hidden or shown, at most this many times the plain loop.
    constexpr double kTarget = 1.3;
    std::printf("ratio hidden/loop   %.2f (per round, median %.2f; target <= %.1f)\n",
                hidden / loop, perRound(hiddenScans), kTarget);
    std::printf("ratio shown/loop    %.2f (per round, median %.2f; target <= %.1f)\n", scan / loop,
                perRound(scans), kTarget);
  }
  std::printf("longest event gap   %.2f ms (median of the shown rounds' worst)\n", median(gaps));
  std::printf("label repaints      %.0f per shown scan (median)\n", median(paints));
  return 0;
}

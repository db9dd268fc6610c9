// What the watch's chart costs as its five minutes fill: a one-host watch
// at 0.2 s, its samples given to a shown chart each round and the chart
// drawn, for six minutes of samples on the benchmark's own clock. Prints
// the processor time of each minute's rounds and the sixth minute's
// against the first's.
//
//   QT_QPA_PLATFORM=offscreen chart_bench [minutes]   (default 6)
#include <sys/resource.h>

#include <QApplication>
#include <QEvent>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/watch/watch_chart.h"

namespace {

constexpr double kIntervalS = 0.2;
constexpr double kTargetRatio = 1.2;

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct PaintCount : QObject {
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  long paints = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
  WatchChart chart;
  chart.resize(900, 260);
  chart.show();
  PaintCount count;
  chart.installEventFilter(&count);
  QApplication::processEvents();
  net::SampleRing ring;
  const auto started = std::chrono::system_clock::now();
  const int perMinute = static_cast<int>(60 / kIntervalS);
  std::vector<double> cpu;
  std::printf("one host at %.1f s, chart %dx%d, shown\n", kIntervalS, chart.width(),
              chart.height());
  for (int m = 0; m < minutes; ++m) {
    const double before = cpuSeconds();
    const long paintsBefore = count.paints;
    for (int i = 0; i < perMinute; ++i) {
      const int n = m * perMinute + i;
      const double t = n * kIntervalS;
      // A value that wanders, and a loss now and then.
      ring.push({t, static_cast<float>(10 + 5 * std::sin(n * 0.05) + (n * 7919) % 13 * 0.3),
                 n % 151 == 0});
      chart.setSamples(ring, t, started, "Hop 1 (10.0.0.1)");
      QApplication::processEvents();
    }
    cpu.push_back(cpuSeconds() - before);
    std::printf("minute %d: cpu %.3f s, %ld paints\n", m + 1, cpu.back(),
                count.paints - paintsBefore);
  }
  const double ratio = cpu.back() / cpu.front();
  std::printf("minute %d against minute 1: %.2f (target <= %.1f)\n", minutes, ratio, kTargetRatio);
  return 0;
}

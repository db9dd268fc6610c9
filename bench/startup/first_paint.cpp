/*
 * Measures how long a window takes from process launch to its first paint, then ends the process.
 * An event filter on the window notices the first paint event and queues the report through a zero
 * timer, so the paint finishes first. The exit code is 0 only if the readiness check passes or
 * none was given.
 */
#include "bench/startup/first_paint.h"

#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace bench {
namespace {

long long nowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

class FirstPaint : public QObject {
 public:
  FirstPaint(QWidget* window, bool (*ready)(QWidget*)) : window_(window), ready_(ready) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      // Report once this paint has been done and flushed.
      QTimer::singleShot(0, this, [this] { report(); });
    }
    return false;
  }

 private:
  void report() {
    // Without a start time in the environment the elapsed figure is -1.
    const char* t0 = std::getenv("NETSONDE_BENCH_T0");
    const long long elapsedUs = t0 ? (nowNs() - std::atoll(t0)) / 1000 : -1;
    const bool ready = ready_ ? ready_(window_) : true;
    std::printf("shown_us=%lld ready=%d\n", elapsedUs, ready ? 1 : 0);
    // _exit skips the stdio flush, so a piped line would be lost without this.
    std::fflush(stdout);
    ::_exit(ready ? 0 : 1);
  }

  QWidget* window_;
  bool (*ready_)(QWidget*);
  bool seen_ = false;
};

}  // namespace

void reportFirstPaint(QWidget* window, bool (*ready)(QWidget*)) {
  window->installEventFilter(new FirstPaint(window, ready));
}

}  // namespace bench

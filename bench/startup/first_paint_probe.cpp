// Linked into a program, without a line of its own: once the program's
// first window has been painted for the first time, prints the microseconds
// since the launcher started the process (NETSONDE_BENCH_T0, monotonic
// nanoseconds), the CPU time the process has used, whether the window was
// ready, and ends the process.
//
// It watches every widget, not one: a window whose children cover it (a tab
// control filling it) never gets a paint event of its own.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

long long nowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

long long cpuUs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec +
         u.ru_stime.tv_usec;
}

// Netsonde's window is ready when it shows the Info page filled in; a
// window without that page is ready as it is.
bool ready() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* tabs = top->findChild<QTabWidget*>("SSTab1");
    if (!tabs) continue;
    auto* version = top->findChild<QLineEdit*>("VersionNumber");
    return tabs->currentIndex() == 1 && version && !version->text().isEmpty();
  }
  return true;
}

class FirstPaint : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_ && watched->isWidgetType()) {
      seen_ = true;
      // Report once this paint pass has been done and flushed.
      QTimer::singleShot(0, this, [] { report(); });
    }
    return false;
  }

 private:
  static void report() {
    const char* t0 = std::getenv("NETSONDE_BENCH_T0");
    const long long elapsedUs = t0 ? (nowNs() - std::atoll(t0)) / 1000 : -1;
    const bool isReady = ready();
    std::printf("shown_us=%lld cpu_us=%lld ready=%d\n", elapsedUs, cpuUs(), isReady ? 1 : 0);
    std::fflush(stdout);
    ::_exit(isReady ? 0 : 1);
  }
  bool seen_ = false;
};

void watchFirstPaint() { QCoreApplication::instance()->installEventFilter(new FirstPaint); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchFirstPaint)

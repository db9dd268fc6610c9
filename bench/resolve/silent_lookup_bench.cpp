// CPU time that the Name Lookup page spends while a lookup goes unanswered
// for its whole 30 seconds. With --fake the lookup never completes in a fake
// layer; with --real the real layer asks a resolver that never answers (run
// it through run_silent_netns.sh, which provides one).
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/widgets/output_box.h"
#include "app/window/main_window.h"
#include "platform/linux/platform.h"
#include "tests/mock/fake_platform.h"

namespace {

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

int measure(platform::Platform p, const char* layer, const char* host) {
  Mainfrm window(p);
  window.setExitFunction([](int) {});
  window.findChild<QLineEdit*>("Lookfor")->setText(host);
  auto* go = window.findChild<QPushButton*>("golook");

  QElapsedTimer wall;
  const double cpuBefore = cpuSeconds();
  wall.start();
  go->click();
  const double wallSeconds = static_cast<double>(wall.elapsed()) / 1000.0;
  const double cpu = cpuSeconds() - cpuBefore;

  const auto answer = window.findChild<OutputBox*>("Namelook")->text().toStdString();
  const auto progress = window.findChild<OutputBox*>("Progress")->text().toStdString();
  std::printf("layer=%s host=%s wait=%.3f s cpu=%.4f s cpu%%=%.4f answer=\"%s\" progress=\"%s\"\n",
              layer, host, wallSeconds, cpu, 100.0 * cpu / wallSeconds, answer.c_str(),
              progress == "TimeOut\r\n" ? "TimeOut\\r\\n" : progress.c_str());
  return progress == "TimeOut\r\n" ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const bool real = argc > 1 && std::strcmp(argv[1], "--real") == 0;
  const char* host = argc > 2 ? argv[2] : "never.answers.test";
  if (real) {
    platform::LinuxPlatform layer;
    return measure(layer.platform(), "real", host);
  }
  fake::FakePlatform fp;
  fp.answerLookups = false;
  return measure(fp.platform(), "fake", host);
}

// Appends lines of trace-like text to a shown output box, repainting after
// each as a run does, and prints the time taken for several run lengths.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "app/output_box.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  for (int lines : {26, 200, 1000, 4000}) {
    OutputBox box;
    box.resize(385, 153);
    box.show();
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < lines; ++i) {
      box.append(QString("\r\n%1 hop answered by 10.0.%2.1").arg(i).arg(i % 250));
      box.repaint();
    }
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf("lines=%d total_ms=%.1f per_line_us=%.1f\n", lines, ms, ms * 1000 / lines);
  }
  return 0;
}

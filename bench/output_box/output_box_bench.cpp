// Appends lines of trace-like text to a shown output box as a run does:
// each line, then the box asked to show it, then the window's events
// processed (a run's wait does that). The reference is a bare
// QPlainTextEdit set up as the box is (read-only, scroll bar shown, no
// undo) and given the same lines the same way. Both run interleaved,
// several rounds per run length; medians and their ratio are printed.
//
//   QT_QPA_PLATFORM=offscreen output_box_bench [rounds]   (default 9)
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/widgets/output_box.h"

namespace {

QString line(int i) { return QString("%1 hop answered by 10.0.%2.1").arg(i).arg(i % 250); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Milliseconds for `lines` lines into a fresh, shown widget.
template <class Box>
double timeLines(int lines, const std::function<void(Box&, int)>& write) {
  Box box;
  box.setReadOnly(true);
  box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box.document()->setUndoRedoEnabled(false);
  box.resize(385, 153);
  box.show();
  QApplication::processEvents();
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < lines; ++i) {
    write(box, i);
    QApplication::processEvents();
  }
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  std::printf("%-7s %14s %14s %7s\n", "lines", "OutputBox ms", "bare edit ms", "ratio");
  for (int lines : {26, 200, 1000}) {
    std::vector<double> ours, bare;
    for (int r = 0; r < rounds; ++r) {
      ours.push_back(timeLines<OutputBox>(lines, [](OutputBox& b, int i) {
        b.append("\r\n" + line(i));
        b.showSoon();
      }));
      bare.push_back(timeLines<QPlainTextEdit>(
          lines, [](QPlainTextEdit& b, int i) { b.appendPlainText(line(i)); }));
    }
    const double o = median(ours), b = median(bare);
    std::printf("%-7d %14.2f %14.2f %7.2f\n", lines, o, b, o / b);
  }
  return 0;
}

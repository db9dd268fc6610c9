// The yardstick: the least a Qt Widgets program with a tab control does.
#include <QApplication>
#include <QLabel>
#include <QTabWidget>

#include "bench/startup/first_paint.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTabWidget tabs;
  for (const char* caption : {"Services", "Info", "Finger", "Name Lookup", "Ping", "Trace"})
    tabs.addTab(new QLabel(caption), caption);
  tabs.resize(422, 373);
  bench::reportFirstPaint(&tabs);
  tabs.show();
  return app.exec();
}

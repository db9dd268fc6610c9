#pragma once

class QWidget;

namespace bench {

// Once the window has painted for the first time, prints the microseconds
// since the launcher started the process (NETSONDE_BENCH_T0, monotonic
// nanoseconds) and ends the process. `ready` is checked at that moment and
// printed as well.
void reportFirstPaint(QWidget* window, bool (*ready)(QWidget*) = nullptr);

}  // namespace bench

// Whether the program has a display to open its windows on, asked before
// the toolkit is, which would abort without one.
#pragma once

// The platform asked for (-platform on the command line, else
// QT_QPA_PLATFORM, else the toolkit's own, X11 or Wayland) needs a display,
// and neither DISPLAY nor WAYLAND_DISPLAY names one.
bool displayMissing(int argc, char** argv);

// What the program says then, on standard error, before it ends with
// status 1.
extern const char kNoDisplayText[];

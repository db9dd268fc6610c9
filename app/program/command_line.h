#pragma once

#include <QString>
#include <optional>

#include "app/program/report_run.h"
#include "app/watch/watch_request.h"

// The program's options: --help and --version end it at once, with text on
// standard output; Qt's standard options are left to the application
// object; anything else on the command line is an error (status 1).
// Returns the exit status where the program ends without its window, and
// nothing where it goes on to start. Needs no application object, so that
// --help and --version work without a display.
// --watch [HOST] [--proto icmp|udp|tcp] [--port N] [--interval SECONDS]
// asks for a watch window besides the main one: `watch` then gets HOST (or
// an empty text) and how to probe it. A bad value of these options ends the
// program with status 2 and a message that names the option.
// --report HOST [--count N] [--format text|csv|json] and the watch's options
// ask for a report on standard output instead of any window (`report`);
// there, any bad command line ends with status 2. --open FILE asks for a
// saved report in a watch window (`open`).
std::optional<int> handleCommandLine(int argc, char** argv,
                                     std::optional<WatchRequest>* watch = nullptr,
                                     std::optional<ReportRequest>* report = nullptr,
                                     std::optional<QString>* open = nullptr);

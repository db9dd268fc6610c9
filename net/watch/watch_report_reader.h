// Reads back a JSON report the watch wrote: its target, protocol, times,
// rows with their figures, minutes and samples. A file that is not one, or
// that is damaged, gets a message that says what is wrong.
#pragma once

#include <string>

#include "net/watch/watch_report.h"

namespace net {

// False with `error` set ("This is not a Netsonde watch report (no
// \"format\" field).", "The report is damaged at byte 1234: ...").
bool readReportJson(const std::string& text, WatchReport& out, std::string& error);

}  // namespace net

// The reports' probes one by one, with their times: the JSON report's
// "minutes" and "samples" of each row, and the CSV of one line per probe.
#pragma once

#include <cstdint>
#include <string>

#include "net/watch/watch_report.h"

namespace net {

// Local time with its offset from UTC, to the millisecond:
// 2026-12-20T15:04:05.123+01:00.
std::string isoLocalTimeMs(int64_t epochMs);

// The row's `, "minutes": [...]` (when it has any) and `, "samples": [...]`,
// to close its JSON object with.
std::string samplesJson(const WatchReportRow& row);

}  // namespace net

namespace net {

// The milliseconds since 1970 UTC of an ISO 8601 time as the reports write
// it (2026-12-20T15:04:05.123+01:00; the milliseconds may be absent, the
// offset may be Z); false when it is not one.
bool parseIsoTimeMs(const std::string& text, int64_t& epochMs);

}  // namespace net

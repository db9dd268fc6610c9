#include "net/watch/watch_report_samples.h"

#include <algorithm>
#include <ctime>
#include <tuple>

#include "net/watch/report_numbers.h"

namespace net {

std::string isoLocalTimeMs(int64_t epochMs) {
  // Floor division, so that times before 1970 keep their millisecond.
  int64_t secs = epochMs / 1000, ms = epochMs % 1000;
  if (ms < 0) ms += 1000, --secs;
  const auto t = static_cast<std::time_t>(secs);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[48], zone[8];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  std::strftime(zone, sizeof zone, "%z", &local);
  char milli[8];
  std::snprintf(milli, sizeof milli, ".%03d", static_cast<int>(ms));
  std::string z = zone;
  // strftime writes +0100; ISO 8601's extended form wants +01:00.
  if (z.size() >= 5) z.insert(z.size() - 2, ":");
  return stamp + std::string(milli) + z;
}

std::string samplesJson(const WatchReportRow& row) {
  std::string out;
  if (!row.minutes.empty()) {
    out += ", \"minutes\": [";
    for (size_t i = 0; i < row.minutes.size(); ++i) {
      const ReportMinute& m = row.minutes[i];
      const bool times = m.sent > m.lost;
      const auto ms = [&](double v) { return times ? exactNumber(v) : std::string("null"); };
      out += i == 0 ? "\n" : ",\n";
      out += "      {\"time\": \"" + isoLocalTimeMs(m.epochMs) +
             "\", \"sent\": " + std::to_string(m.sent) + ", \"lost\": " + std::to_string(m.lost) +
             ", \"best_ms\": " + ms(m.bestMs) + ", \"worst_ms\": " + ms(m.worstMs) +
             ", \"sum_ms\": " + exactNumber(m.sumMs) + ", \"sum_sq_ms\": " +
             exactNumber(m.sumSqMs) + "}";
    }
    out += "\n    ]";
  }
  out += ", \"samples\": [";
  for (size_t i = 0; i < row.samples.size(); ++i) {
    const ReportSample& s = row.samples[i];
    out += i == 0 ? "\n" : ",\n";
    out += "      {\"time\": \"" + isoLocalTimeMs(s.epochMs) +
           "\", \"rtt_ms\": " + (s.lost ? std::string("null") : fixedNumber(s.rttMs, 2)) + "}";
  }
  out += row.samples.empty() ? "]" : "\n    ]";
  return out;
}

std::string reportProbesCsv(const WatchReport& r) {
  struct Line {
    int64_t at;
    int hop;
    const ReportSample* sample;
  };
  std::vector<Line> lines;
  for (const WatchReportRow& row : r.rows)
    for (const ReportSample& s : row.samples) lines.push_back({s.epochMs, row.hop, &s});
  // In time order across the hops, as the probes left.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    return std::tie(a.at, a.hop) < std::tie(b.at, b.hop);
  });
  std::string out = "time,hop,address,rtt_ms\n";
  for (const Line& l : lines)
    out += isoLocalTimeMs(l.at) + "," + std::to_string(l.hop) + "," + l.sample->address + "," +
           (l.sample->lost ? std::string() : fixedNumber(l.sample->rttMs, 2)) + "\n";
  return out;
}

}  // namespace net

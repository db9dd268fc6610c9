/*
 * Writes a report's single probes as JSON lists or CSV lines, and converts between epoch
 * milliseconds and the ISO 8601 times they carry. samplesJson() yields a fragment that begins with
 * a comma, so it must follow at least one member of an open JSON object. reportProbesCsv() merges
 * the samples of all the hops into one timeline. Times are written in the local zone with their
 * offset, which lets parseIsoTimeMs() recover the same instant on a machine in another zone.
 */
#include "net/watch/watch_report_samples.h"

#include <algorithm>
#include <ctime>
#include <tuple>

#include "net/watch/report_numbers.h"

namespace net {

std::string isoLocalTimeMs(int64_t epochMs) {
  // Floor division, so that times before 1970 keep their millisecond.
  int64_t secs = epochMs / 1000, ms = epochMs % 1000;
  // -1 divides to 0 s and -1 ms, which becomes -1 s and 999 ms: 23:59:59.999 UTC on the last day
  // of 1969.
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

bool parseIsoTimeMs(const std::string& text, int64_t& epochMs) {
  // Reads exactly n digits at `at`; it checks the length first, so running off the end is a plain
  // false.
  const auto digits = [&](size_t at, size_t n, int& v) {
    if (at + n > text.size()) return false;
    v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      v = v * 10 + (text[i] - '0');
    }
    return true;
  };
  int year, month, day, hour, minute, second, ms = 0;
  // The length test stands before the separators are indexed; 19 characters reach through the
  // seconds.
  if (!digits(0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(5, 2, month) ||
      text[7] != '-' || !digits(8, 2, day) || text[10] != 'T' || !digits(11, 2, hour) ||
      text[13] != ':' || !digits(14, 2, minute) || text[16] != ':' || !digits(17, 2, second))
    return false;
  size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    if (!digits(at + 1, 3, ms)) return false;
    at += 4;
  }
  int offsetMin = 0;
  if (at + 1 == text.size() && text[at] == 'Z') {
    ++at;
  } else {
    int oh, om;
    // The offset must be the last six characters. That test comes first, so text[at] is not read
    // when nothing follows the time.
    if (at + 6 != text.size() || (text[at] != '+' && text[at] != '-') || !digits(at + 1, 2, oh) ||
        text[at + 3] != ':' || !digits(at + 4, 2, om) || oh > 23 || om > 59)
      return false;
    offsetMin = (text[at] == '-' ? -1 : 1) * (oh * 60 + om);
    at += 6;
  }
  // Second 60 is let through for leap seconds; timegm carries it into the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return false;
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  const std::time_t utc = timegm(&t);
  // The fields were taken as if UTC, so the offset comes off: 15:04:05.123+01:00 has offsetMin 60,
  // loses 3600 s and becomes 14:04:05.123 UTC.
  epochMs = (static_cast<int64_t>(utc) - offsetMin * 60) * 1000 + ms;
  return true;
}

std::string samplesJson(const WatchReportRow& row) {
  std::string out;
  if (!row.minutes.empty()) {
    out += ", \"minutes\": [";
    for (size_t i = 0; i < row.minutes.size(); ++i) {
      const ReportMinute& m = row.minutes[i];
      const bool times = m.sent > m.lost;
      // A minute with 3 sent and 3 lost has no best or worst, so these are written as null rather
      // than a misleading 0.
      const auto ms = [&](double v) { return times ? exactNumber(v) : std::string("null"); };
      out += i == 0 ? "\n" : ",\n";
      out += "      {\"time\": \"" + isoLocalTimeMs(m.epochMs) +
             "\", \"sent\": " + std::to_string(m.sent) + ", \"lost\": " + std::to_string(m.lost) +
             ", \"best_ms\": " + ms(m.bestMs) + ", \"worst_ms\": " + ms(m.worstMs) +
             ", \"sum_ms\": " + exactNumber(m.sumMs) +
             ", \"sum_sq_ms\": " + exactNumber(m.sumSqMs) + "}";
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
  // The lines point into r's samples instead of copying them, which holds as long as r is not
  // changed here.
  std::vector<Line> lines;
  for (const WatchReportRow& row : r.rows)
    for (const ReportSample& s : row.samples) lines.push_back({s.epochMs, row.hop, &s});
  // In time order across the hops, as the probes left.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    // Probes of the same millisecond go by hop; the stable sort keeps those of one hop in their
    // stored order.
    return std::tie(a.at, a.hop) < std::tie(b.at, b.hop);
  });
  std::string out = "time,hop,address,rtt_ms\n";
  for (const Line& l : lines)
    out += isoLocalTimeMs(l.at) + "," + std::to_string(l.hop) + "," + l.sample->address + "," +
           (l.sample->lost ? std::string() : fixedNumber(l.sample->rttMs, 2)) + "\n";
  return out;
}

}  // namespace net

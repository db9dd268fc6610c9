// A watch's report: what was watched, when, and every row, as plain text
// (a fixed-width table), CSV or JSON.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/watch/watch_engine.h"
#include "net/watch/watch_protocol.h"

namespace net {

// One probe of the reported stretch, at its wall-clock time.
struct ReportSample {
  int64_t epochMs = 0;  // milliseconds since 1970 UTC
  bool lost = false;
  double rttMs = 0;
  std::string address;  // who answered; empty when lost or not told apart
  bool operator==(const ReportSample&) const = default;
};

// The totals of a minute whose probes are no longer kept one by one.
struct ReportMinute {
  int64_t epochMs = 0;  // the minute's start
  int64_t sent = 0, lost = 0;
  double bestMs = 0, worstMs = 0, sumMs = 0, sumSqMs = 0;  // over the answered
  bool operator==(const ReportMinute&) const = default;
};

struct WatchReportRow {
  int hop = 0;
  std::string name;     // the reverse name of `address`, empty when none
  std::string address;  // the most frequent, empty when the hop never answered
  std::vector<std::string> otherAddresses;
  double lossPercent = 0;
  int64_t sent = 0, received = 0;
  bool hasTimes = false;
  double lastMs = 0, avgMs = 0, bestMs = 0, worstMs = 0, stdevMs = 0;
  // Set on the hop that reports the destination unreachable: what it said.
  std::string unreachable;
  // The router limits the answers it sends: its loss is not the path's.
  bool rateLimited = false;
  // Oldest first: the minutes folded, then the probes kept one by one.
  std::vector<ReportMinute> minutes;
  std::vector<ReportSample> samples;
};

// A time the watch stood paused; `end` is empty while it still is.
struct WatchPause {
  std::string start, end;  // ISO 8601 with the UTC offset
};

struct WatchReport {
  std::string target;   // as typed
  std::string address;  // the one probed
  WatchProtocol protocol;
  std::string start, end;  // ISO 8601 with the UTC offset
  double intervalS = 0;
  int64_t rounds = 0;
  std::vector<WatchReportRow> rows;
  std::vector<WatchPause> pauses;
};

// The engine's rows; `nameOf` gives the reverse name of an address.
std::vector<WatchReportRow> reportRows(
    const WatchEngine& engine, const std::function<std::string(const WatchAddress&)>& nameOf);

// Local time with its offset from UTC, to the second: 2026-12-20T15:04:05+01:00.
std::string isoLocalTime(std::chrono::system_clock::time_point t);

// CsvProbes: one line per probe rather than per row.
enum class ReportFormat { Text, Csv, Json, CsvProbes };
// By the file name's extension: .csv, .json, anything else text.
ReportFormat reportFormatOf(const std::string& fileName);

std::string reportText(const WatchReport& r);
std::string reportCsv(const WatchReport& r);
std::string reportJson(const WatchReport& r);
std::string reportProbesCsv(const WatchReport& r);
std::string formatReport(const WatchReport& r, ReportFormat format);

// A row's host as the table and the text report show it: "name (address)",
// or the address alone; and what it said where it ends the route
// unreachable ("10.0.3.1 - host unreachable").
std::string hostColumn(const WatchReportRow& row);

}  // namespace net

/*
 * Flattens the engine's hops into plain rows and renders a report as text, CSV or JSON. The
 * renderers read just the report they are given, so the rows must be filled in beforehand. Times
 * of a hop without any are shown as a dash, an empty field or null, never as zero. The text rounds
 * times to one decimal, while the CSV and JSON here keep three.
 */
#include "net/watch/watch_report.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "net/watch/report_numbers.h"
#include "net/watch/watch_report_samples.h"

namespace net {

namespace {

std::string fixed(double v, int decimals) { return fixedNumber(v, decimals); }

// Widths count bytes. Text already at or past the width comes back whole, never cut.
std::string padRight(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string padLeft(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b becomes "a""b".
std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  // Unsigned, so that the bytes of UTF-8 text, 0x80 and up, do not turn negative where char is
  // signed and get escaped as control characters. They pass through unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Times in the machine-readable reports: to the microsecond the clock gives.
std::string msValue(const WatchReportRow& row, double v) {
  return row.hasTimes ? fixed(v, 3) : std::string();
}

constexpr char kRateLimitedMark[] = " (rate-limited)";

}  // namespace

// Makes one row per hop from 1 to the engine's row count, silent hops included. nameOf may be an
// empty function; names then stay empty.
std::vector<WatchReportRow> reportRows(
    const WatchEngine& engine, const std::function<std::string(const WatchAddress&)>& nameOf) {
  std::vector<WatchReportRow> rows;
  const std::vector<LossKind> kinds = engine.lossKinds();
  for (int h = 1; h <= engine.rowCount(); ++h) {
    const HopStats& s = engine.hop(h);
    WatchReportRow row;
    row.hop = h;
    const auto addresses = s.addresses();
    for (size_t i = 0; i < addresses.size(); ++i) {
      // The first address stands for the hop and is the only one whose name is asked for; the
      // others are listed by address alone.
      if (i == 0) {
        row.address = addresses[i].address.text();
        row.name = nameOf ? nameOf(addresses[i].address) : std::string();
      } else {
        row.otherAddresses.push_back(addresses[i].address.text());
      }
    }
    // Only the hop that the unreachable answer is recorded for carries its reason.
    if (const auto& end = engine.unreachable(); end && end->hop == h)
      row.unreachable = unreachableText(end->why);
    row.lossPercent = s.lossPercent();
    row.sent = s.sent();
    row.received = s.received();
    row.hasTimes = s.hasTimes();
    row.lastMs = s.lastMs();
    row.avgMs = s.avgMs();
    row.bestMs = s.bestMs();
    row.worstMs = s.worstMs();
    row.stdevMs = s.stdevMs();
    // The loss kinds are indexed from 0 while hops count from 1.
    row.rateLimited = kinds[static_cast<size_t>(h - 1)] == LossKind::NotForwarded;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string isoLocalTime(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  // Fills the caller's own struct, where localtime would share a static one between threads.
  localtime_r(&secs, &local);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &local);
  // strftime writes +0100; ISO 8601's extended form wants +01:00.
  std::string s = buf;
  if (s.size() >= 5) s.insert(s.size() - 2, ":");
  return s;
}

ReportFormat reportFormatOf(const std::string& fileName) {
  std::string lower = fileName;
  // Lower-casing makes .CSV and .csv the same. The byte goes in as unsigned char because tolower
  // is undefined for negative values other than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto endsWith = [&](const std::string& tail) {
    // The length test must come first: for a name shorter than the tail the unsigned subtraction
    // would wrap and compare would throw.
    return lower.size() >= tail.size() &&
           lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (endsWith(".csv")) return ReportFormat::Csv;
  if (endsWith(".json")) return ReportFormat::Json;
  // Any other ending, or none, means text. CsvProbes is never chosen from a name.
  return ReportFormat::Text;
}

std::string hostColumn(const WatchReportRow& row) {
  if (row.address.empty()) return "(no answer)";
  // A name equal to the address is shown once; otherwise the form is name (address).
  std::string host = row.name.empty() || row.name == row.address
                         ? row.address
                         : row.name + " (" + row.address + ")";
  if (!row.unreachable.empty()) host += " - " + row.unreachable;
  return host;
}

std::string reportText(const WatchReport& r) {
  std::string out;
  out += "Target:   " + r.target + "\n";
  out += "Address:  " + r.address + "\n";
  out += "Protocol: " + protocolInUse(r.protocol) + "\n";
  out += "Start:    " + r.start + "\n";
  out += "End:      " + r.end + "\n";
  out += "Interval: " + fixed(r.intervalS, 1) + " s\n";
  out += "Rounds:   " + std::to_string(r.rounds) + "\n";
  for (const auto& p : r.pauses)
    out += "Paused:   " + p.start + " to " + (p.end.empty() ? "the end" : p.end) + "\n";
  out += "\n";
  // The mark is part of the cell, so that the width measured below has room for it.
  const auto host = [](const WatchReportRow& row) {
    return hostColumn(row) + (row.rateLimited ? std::string(kRateLimitedMark) : std::string());
  };
  size_t hostWidth = 30;
  bool anyLimited = false;
  // The column width has to be known before the heading is written, so the rows are gone through
  // twice. It is at least 30 and grows to the longest cell.
  for (const auto& row : r.rows) {
    hostWidth = std::max(hostWidth, host(row).size());
    anyLimited = anyLimited || row.rateLimited;
  }
  // The spacing in this heading repeats the widths used for the rows: 7 each for loss and sent, 8
  // for each time. Change them together.
  out += padLeft("Hop", 3) + "  " + padRight("Host", hostWidth) + "  Loss%   Sent    Last     Avg" +
         "    Best   Worst   StDev\n";
  for (const auto& row : r.rows) {
    std::string line = padLeft(std::to_string(row.hop), 3) + "  " + padRight(host(row), hostWidth) +
                       padLeft(fixed(row.lossPercent, 1) + "%", 7) +
                       padLeft(std::to_string(row.sent), 7);
    for (double v : {row.lastMs, row.avgMs, row.bestMs, row.worstMs, row.stdevMs})
      line += padLeft(row.hasTimes ? fixed(v, 1) : "-", 8);
    out += line + "\n";
    // Five spaces, the hop column's 3 and the gap of 2, put further addresses under the host
    // column.
    for (const auto& other : row.otherAddresses)
      out += std::string(5, ' ') + "also " + other + "\n";
  }
  // The mark is explained once below the table, and only when some row bears it.
  if (anyLimited)
    out +=
        "\n(rate-limited): the router limits the answers it sends; the hops after it\n"
        "lose less, so its loss is not loss on the path.\n";
  return out;
}

// Each line repeats the watch's own fields, so a row can be read without the others. A report
// without rows gives the heading line alone.
std::string reportCsv(const WatchReport& r) {
  std::string out =
      "target,address,start,end,interval_s,rounds,hop,host,hop_address,other_addresses,"
      "loss_percent,sent,received,last_ms,avg_ms,best_ms,worst_ms,stdev_ms,protocol,port,"
      "rate_limited,pauses\n";
  // The same for each row, so it is built once. Its six fields must stay in the order of the first
  // six headings.
  const std::string head = csvField(r.target) + "," + csvField(r.address) + "," + r.start + "," +
                           r.end + "," + fixed(r.intervalS, 1) + "," + std::to_string(r.rounds);
  const std::string portText = r.protocol.hasPort() ? std::to_string(r.protocol.port) : "";
  // Each pause as start/end, the end empty while it lasts.
  std::string pauses;
  for (const auto& p : r.pauses) pauses += (pauses.empty() ? "" : " ") + p.start + "/" + p.end;
  for (const auto& row : r.rows) {
    std::string others;
    // Joined by spaces, so that several addresses stay one field without quoting.
    for (const auto& o : row.otherAddresses) others += (others.empty() ? "" : " ") + o;
    out += head + "," + std::to_string(row.hop) + "," + csvField(row.name) + "," + row.address +
           "," + others + "," + fixed(row.lossPercent, 1) + "," + std::to_string(row.sent) + "," +
           std::to_string(row.received);
    // These five follow the heading's order from last_ms to stdev_ms; a hop without times still
    // writes its commas, so later columns keep their place.
    for (double v : {row.lastMs, row.avgMs, row.bestMs, row.worstMs, row.stdevMs})
      out += "," + msValue(row, v);
    // At the end, where the columns added later go, so that a reader of the
    // first ones by their place reads them as before.
    out += "," + protocolKey(r.protocol.kind) + "," + portText;
    // The std::string is needed: a literal cannot be added to the char pointer that the choice
    // yields.
    out += std::string(",") + (row.rateLimited ? "true" : "false") + "," + pauses;
    out += "\n";
  }
  return out;
}

// Writes the JSON by hand, in a fixed key order. Free text goes through jsonString, while numbers,
// true, false and null are written bare.
std::string reportJson(const WatchReport& r) {
  std::string out = "{\n";
  out += "  \"format\": \"netsonde-watch-report\",\n";
  out += "  \"version\": 1,\n";
  out += "  \"target\": " + jsonString(r.target) + ",\n";
  out += "  \"address\": " + jsonString(r.address) + ",\n";
  out += "  \"protocol\": " + jsonString(protocolKey(r.protocol.kind)) + ",\n";
  out += "  \"port\": " +
         (r.protocol.hasPort() ? std::to_string(r.protocol.port) : std::string("null")) + ",\n";
  out += "  \"start\": " + jsonString(r.start) + ",\n";
  out += "  \"end\": " + jsonString(r.end) + ",\n";
  out += "  \"interval_s\": " + fixed(r.intervalS, 1) + ",\n";
  out += "  \"rounds\": " + std::to_string(r.rounds) + ",\n";
  out += "  \"pauses\": [";
  for (size_t i = 0; i < r.pauses.size(); ++i) {
    const auto& p = r.pauses[i];
    // A pause that has no end yet gets null, where the text report says "the end".
    out += std::string(i == 0 ? "" : ", ") + "{\"start\": " + jsonString(p.start) +
           ", \"end\": " + (p.end.empty() ? "null" : jsonString(p.end)) + "}";
  }
  out += "],\n";
  out += "  \"hops\": [";
  for (size_t i = 0; i < r.rows.size(); ++i) {
    const auto& row = r.rows[i];
    const auto time = [&](double v) { return row.hasTimes ? fixed(v, 3) : std::string("null"); };
    std::string others;
    for (const auto& o : row.otherAddresses) others += (others.empty() ? "" : ", ") + jsonString(o);
    // The separator comes before each row, so no comma trails the last one.
    out += i == 0 ? "\n" : ",\n";
    // Nothing separates rate_limited from what samplesJson returns, so any text it adds has to
    // bring its own leading comma.
    out += "    {\"hop\": " + std::to_string(row.hop) +
           ", \"host\": " + (row.name.empty() ? "null" : jsonString(row.name)) +
           ", \"address\": " + (row.address.empty() ? "null" : jsonString(row.address)) +
           ", \"other_addresses\": [" + others + "]" +
           ", \"loss_percent\": " + fixed(row.lossPercent, 1) +
           ", \"sent\": " + std::to_string(row.sent) +
           ", \"received\": " + std::to_string(row.received) +
           ", \"last_ms\": " + time(row.lastMs) + ", \"avg_ms\": " + time(row.avgMs) +
           ", \"best_ms\": " + time(row.bestMs) + ", \"worst_ms\": " + time(row.worstMs) +
           ", \"stdev_ms\": " + time(row.stdevMs) +
           ", \"rate_limited\": " + (row.rateLimited ? "true" : "false") + samplesJson(row) + "}";
  }
  // Without rows the array closes on the line it opened on, as [].
  out += r.rows.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

// Text leaves the switch by break, so a value outside the listed formats also ends up as text.
std::string formatReport(const WatchReport& r, ReportFormat format) {
  switch (format) {
    case ReportFormat::Csv:
      return reportCsv(r);
    case ReportFormat::Json:
      return reportJson(r);
    case ReportFormat::CsvProbes:
      return reportProbesCsv(r);
    case ReportFormat::Text:
      break;
  }
  return reportText(r);
}

}  // namespace net

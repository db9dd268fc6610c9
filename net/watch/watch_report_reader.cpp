/*
 * Turns the text of a JSON watch report back into a WatchReport, or into one message about the
 * first thing wrong. readReportJson() parses the text, checks the "format" mark, then hands the
 * document to a Reader, which descends from the report to its pauses and hops, and from each hop
 * to its minutes and samples. Each step returns false on a fault and the callers pass that
 * straight up, so the message set at the deepest point is the one shown. The result is built in a
 * local report and moved out at the end, so a failed read leaves the caller's report untouched.
 */
#include "net/watch/watch_report_reader.h"

#include <cmath>

#include "net/watch/json_reader.h"
#include "net/watch/watch_report_samples.h"

namespace net {

namespace {

constexpr char kFormat[] = "netsonde-watch-report";

// Walks the document, and says where the first fault is.
class Reader {
 public:
  std::string error;

  // Returns false so that a check can end with "return fail(...)" or "|| fail(...)". Each call
  // overwrites `error`, so a caller must stop at the first false or the first fault's message is
  // lost.
  bool fail(const std::string& where, const std::string& what) {
    error = "The report is damaged: " + where + " " + what + ".";
    return false;
  }
  // The one gate to a member: null when it is missing or of the wrong kind, with the message
  // already set. With `nullable`, a JSON null passes too, and the caller has to tell it apart with
  // isNull().
  const JsonValue* need(const JsonValue& v, const std::string& name, JsonValue::Kind kind,
                        const std::string& where, bool nullable = false) {
    const JsonValue* m = v.member(name);
    if (!m) return fail(where, "has no \"" + name + "\""), nullptr;
    if (m->kind() == kind || (nullable && m->isNull())) return m;
    // Indexed by the kind's numeric value, so the texts must stay in the order of JsonValue::Kind.
    static const char* const kinds[] = {"null",     "true or false", "a number",
                                        "a string", "a list",        "an object"};
    return fail(where, "has \"" + name + "\" that is not " + kinds[static_cast<int>(kind)]),
           nullptr;
  }
  bool text(const JsonValue& v, const std::string& name, const std::string& where, std::string& out,
            bool nullable = false) {
    const JsonValue* m = need(v, name, JsonValue::Kind::String, where, nullable);
    if (m) out = m->string();
    return m != nullptr;
  }
  bool number(const JsonValue& v, const std::string& name, const std::string& where, double& out,
              bool nullable = false) {
    const JsonValue* m = need(v, name, JsonValue::Kind::Number, where, nullable);
    // An allowed null reads as 0, so a caller for whom null differs from a true 0 must look at the
    // value itself, as sample() does for "rtt_ms".
    if (m) out = m->isNull() ? 0.0 : m->number();
    return m != nullptr;
  }
  bool count(const JsonValue& v, const std::string& name, const std::string& where, int64_t& out) {
    double d = 0;
    if (!number(v, name, where, d)) return false;
    // JSON numbers arrive as doubles, which hold whole numbers exactly up to 2^53, a little over
    // 9e15. Below that bound the cast loses nothing; -1, 2.5 and 1e16 are all turned down.
    if (d < 0 || d > 9e15 || std::floor(d) != d)
      return fail(where, "has \"" + name + "\" that is no count");
    out = static_cast<int64_t>(d);
    return true;
  }
  bool time(const JsonValue& v, const std::string& where, int64_t& out) {
    std::string t;
    if (!text(v, "time", where, t)) return false;
    if (!parseIsoTimeMs(t, out)) return fail(where, "has a \"time\" that is no ISO 8601 time");
    return true;
  }

  // Best and worst may be null because samplesJson() writes null for a minute with no answered
  // probe; the two sums are always written as numbers. The lost-against-sent check comes last,
  // since it needs both counts read.
  bool minute(const JsonValue& v, const std::string& where, ReportMinute& m) {
    if (v.kind() != JsonValue::Kind::Object) return fail(where, "is not an object");
    return time(v, where, m.epochMs) && count(v, "sent", where, m.sent) &&
           count(v, "lost", where, m.lost) && number(v, "best_ms", where, m.bestMs, true) &&
           number(v, "worst_ms", where, m.worstMs, true) && number(v, "sum_ms", where, m.sumMs) &&
           number(v, "sum_sq_ms", where, m.sumSqMs) &&
           (m.lost <= m.sent || fail(where, "has more lost than sent"));
  }

  bool sample(const JsonValue& v, const std::string& where, ReportSample& s) {
    if (v.kind() != JsonValue::Kind::Object) return fail(where, "is not an object");
    if (!time(v, where, s.epochMs)) return false;
    const JsonValue* rtt = need(v, "rtt_ms", JsonValue::Kind::Number, where, true);
    if (!rtt) return false;
    // A null round trip is how the report marks a lost probe; a missing "rtt_ms" is a fault
    // instead.
    s.lost = rtt->isNull();
    s.rttMs = s.lost ? 0.0 : rtt->number();
    return true;
  }

  // The end may be null, for a pause that was still running; the start may not.
  bool pause(const JsonValue& v, const std::string& where, WatchPause& p) {
    if (v.kind() != JsonValue::Kind::Object) return fail(where, "is not an object");
    return text(v, "start", where, p.start) && text(v, "end", where, p.end, true);
  }

  // Reads the array `name` item by item through the member function `readItem`. An absent optional
  // list is fine and leaves `out` empty, but one that is present must be an array. Paths grow with
  // each level and count from 1, so a bad sample reads as "the report hops item 3 samples item 12
  // has no "rtt_ms"".
  template <typename Item, typename ReadItem>
  bool list(const JsonValue& row, const std::string& name, const std::string& where, bool optional,
            std::vector<Item>& out, ReadItem readItem) {
    if (optional && !row.member(name)) return true;
    const JsonValue* items = need(row, name, JsonValue::Kind::Array, where);
    if (!items) return false;
    for (size_t i = 0; i < items->array().size(); ++i) {
      Item item;
      if (!(this->*readItem)(items->array()[i],
                             where + " " + name + " item " + std::to_string(i + 1), item))
        return false;
      out.push_back(std::move(item));
    }
    return true;
  }

  bool row(const JsonValue& v, const std::string& where, WatchReportRow& r) {
    if (v.kind() != JsonValue::Kind::Object) return fail(where, "is not an object");
    double hop = 0;
    if (!number(v, "hop", where, hop)) return false;
    // Hops start at 1, and the hop limit in an IP header is one byte, hence 255.
    if (hop < 1 || hop > 255 || std::floor(hop) != hop) return fail(where, "has no hop number");
    r.hop = static_cast<int>(hop);
    const JsonValue* others = need(v, "other_addresses", JsonValue::Kind::Array, where);
    if (!others || !text(v, "host", where, r.name, true) ||
        !text(v, "address", where, r.address, true) ||
        !number(v, "loss_percent", where, r.lossPercent) || !count(v, "sent", where, r.sent) ||
        !count(v, "received", where, r.received))
      return false;
    for (const JsonValue& o : others->array()) {
      if (o.kind() != JsonValue::Kind::String)
        return fail(where, "has an other address that is not a string");
      r.otherAddresses.push_back(o.string());
    }
    const JsonValue* avg = need(v, "avg_ms", JsonValue::Kind::Number, where, true);
    if (!avg) return false;
    // The average stands for all five times: null means the hop has none, and hasTimes then keeps
    // the zeros read below from passing for measurements.
    r.hasTimes = !avg->isNull();
    // The first entry spells out std::pair so that the list's element type can be deduced; the
    // other braces convert to it.
    for (auto [name, field] : {std::pair{"last_ms", &r.lastMs},
                               {"avg_ms", &r.avgMs},
                               {"best_ms", &r.bestMs},
                               {"worst_ms", &r.worstMs},
                               {"stdev_ms", &r.stdevMs}})
      if (!number(v, name, where, *field, true)) return false;
    // Reports written before the samples were kept have neither list, and
    // older ones no verdict on the router.
    if (v.member("rate_limited")) {
      const JsonValue* limited = need(v, "rate_limited", JsonValue::Kind::Bool, where);
      if (!limited) return false;
      r.rateLimited = limited->boolean();
    }
    return list(v, "minutes", where, true, r.minutes, &Reader::minute) &&
           list(v, "samples", where, true, r.samples, &Reader::sample);
  }

  bool report(const JsonValue& doc, WatchReport& r) {
    const std::string top = "the report";
    std::string key;
    double port = 0, version = 0;
    // The version is settled before any other field is read, so a report of another version gets
    // the message about its version and not a complaint about some field it lacks.
    if (!number(doc, "version", top, version)) return false;
    if (version != 1) {
      error = "This watch report is of a version (" +
              std::to_string(static_cast<int64_t>(version)) + ") that this Netsonde cannot read.";
      return false;
    }
    if (!text(doc, "target", top, r.target) || !text(doc, "address", top, r.address) ||
        !text(doc, "protocol", top, key) || !number(doc, "port", top, port, true) ||
        !text(doc, "start", top, r.start) || !text(doc, "end", top, r.end) ||
        !number(doc, "interval_s", top, r.intervalS) || !count(doc, "rounds", top, r.rounds))
      return false;
    // The protocol is stored as a key, and an unknown one is refused, as no kind could stand for
    // it.
    const auto kind = protocolOfKey(key);
    if (!kind) return fail(top, "names an unknown protocol \"" + key + "\"");
    // A null port was read as 0 and passes here. The range check also keeps the cast to 16 bits
    // from changing the number.
    if (port < 0 || port > 65535 || std::floor(port) != port)
      return fail(top, "has a port out of range");
    r.protocol = {*kind, static_cast<uint16_t>(port)};
    // Pauses are optional, but "hops" must be there, if only as an empty list.
    return list(doc, "pauses", top, true, r.pauses, &Reader::pause) &&
           list(doc, "hops", top, false, r.rows, &Reader::row);
  }
};

}  // namespace

bool readReportJson(const std::string& text, WatchReport& out, std::string& error) {
  JsonValue doc;
  JsonError fault;
  if (!parseJson(text, doc, fault)) {
    // A file that does not even begin as an object is not ours at all.
    if (fault.offset == 0 || text.find_first_not_of(" \t\r\n") == fault.offset)
      error = "This is not a Netsonde watch report (it is not JSON).";
    else
      error =
          "The report is damaged at byte " + std::to_string(fault.offset) + ": " + fault.what + ".";
    return false;
  }
  const JsonValue* format = doc.member("format");
  if (!format) {
    error = "This is not a Netsonde watch report (no \"format\" field).";
    return false;
  }
  if (format->kind() != JsonValue::Kind::String || format->string() != kFormat) {
    error = "This is not a Netsonde watch report (its \"format\" is not \"" + std::string(kFormat) +
            "\").";
    return false;
  }
  Reader reader;
  WatchReport r;
  if (!reader.report(doc, r)) {
    error = reader.error;
    return false;
  }
  out = std::move(r);
  return true;
}

}  // namespace net

/*
 * Checks that a report survives the trip through JSON and that bad input is refused with an exact
 * message. One sample report from written() is turned into text by reportJson and read back by
 * readReportJson field by field. The same text is then spoiled in one place at a time to provoke
 * each error. The last test goes a layer down, to the JSON parser itself. Changing the sample can
 * therefore break the text replacements in the second test.
 */
#include "net/watch/watch_report_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "net/watch/json_reader.h"

namespace {

// The same moment as the start below: 15:00 at +01:00 is 14:00 UTC.
constexpr int64_t kStart = 1797775200000;

net::WatchReport written() {
  net::WatchReport r;
  // A quote, a backslash and a letter outside ASCII make the writer escape and the reader undo it.
  r.target = "dest \"lab\"\\\u00e9";
  r.address = "fd00::4:2";
  r.protocol = {platform::ProbeKind::Udp, 33434};
  r.start = "2026-12-20T15:00:00+01:00";
  r.end = "2026-12-20T15:05:00+01:00";
  r.intervalS = 0.5;
  // Five minutes at half a second make 600 rounds, and each full minute below has 120 probes.
  r.rounds = 600;
  // One of eight probes lost gives the 12.5 percent.
  net::WatchReportRow router{1,    "r1.lab", "fd00::1:1", {"fd00::1:9"}, 12.5,  8,    7,
                             true, 0.312,    0.4,         0.25,          1.875, 0.123};
  router.minutes = {{kStart, 120, 3, 0.25, 1.875, 46.8, 20.25},
                    {kStart + 60'000, 120, 0, 0.3, 0.5, 48, 19.5}};
  // The half second of the second sample yields the ":00.500" that the damage test looks for.
  router.samples = {{kStart + 120'000, false, 0.31, ""}, {kStart + 120'500, true, 0, ""}};
  net::WatchReportRow silent{2, "", "", {}, 100.0, 8, 0, false, 0, 0, 0, 0, 0};
  silent.samples = {{kStart + 120'001, true, 0, ""}};
  silent.rateLimited = true;
  r.rows = {router, silent};
  r.pauses = {{"2026-12-20T15:01:00+01:00", "2026-12-20T15:02:00+01:00"},
              {"2026-12-20T15:04:00+01:00", ""}};
  return r;
}

TEST(WatchReportReader, AReportReadsBackFigureByFigure) {
  // POSIX reverses the sign, so this zone is UTC-03:30. A reader that applied the minus to the
  // hours alone would land on -02:30, an hour off.
  setenv("TZ", "<-0330>3:30", 1);  // an offset of half an hour, west of UTC
  tzset();
  const net::WatchReport w = written();
  net::WatchReport r;
  std::string error;
  ASSERT_TRUE(net::readReportJson(net::reportJson(w), r, error)) << error;
  EXPECT_EQ(r.target, w.target);
  EXPECT_EQ(r.address, w.address);
  EXPECT_EQ(r.protocol, w.protocol);
  EXPECT_EQ(r.start, w.start);
  EXPECT_EQ(r.end, w.end);
  EXPECT_EQ(r.intervalS, w.intervalS);
  EXPECT_EQ(r.rounds, w.rounds);
  ASSERT_EQ(r.rows.size(), w.rows.size());
  for (size_t i = 0; i < r.rows.size(); ++i) {
    const auto &a = r.rows[i], &b = w.rows[i];
    EXPECT_EQ(a.hop, b.hop);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.address, b.address);
    EXPECT_EQ(a.otherAddresses, b.otherAddresses);
    EXPECT_EQ(a.lossPercent, b.lossPercent);
    EXPECT_EQ(a.sent, b.sent);
    EXPECT_EQ(a.received, b.received);
    EXPECT_EQ(a.hasTimes, b.hasTimes);
    for (auto [x, y] : {std::pair{a.lastMs, b.lastMs},
                        {a.avgMs, b.avgMs},
                        {a.bestMs, b.bestMs},
                        {a.worstMs, b.worstMs},
                        {a.stdevMs, b.stdevMs}})
      EXPECT_DOUBLE_EQ(x, y) << "hop " << a.hop;
    // Minutes and samples compare as whole lists, so their epoch times must come back to the
    // millisecond through the local zone.
    EXPECT_EQ(a.minutes, b.minutes) << "hop " << a.hop;
    EXPECT_EQ(a.samples, b.samples) << "hop " << a.hop;
    EXPECT_EQ(a.rateLimited, b.rateLimited) << "hop " << a.hop;
  }
  ASSERT_EQ(r.pauses.size(), w.pauses.size());
  for (size_t i = 0; i < r.pauses.size(); ++i) {
    EXPECT_EQ(r.pauses[i].start, w.pauses[i].start);
    EXPECT_EQ(r.pauses[i].end, w.pauses[i].end);
  }
  // The zone belongs to the whole process; later tests get the default back.
  unsetenv("TZ");
  tzset();
}

TEST(WatchReportReader, DamagedAndForeignFilesSayWhatIsWrong) {
  const std::string good = net::reportJson(written());
  // Changes the first match only. A pattern that is not found fails the test, so a change in the
  // writer's layout cannot leave a case running on undamaged text.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
  };
  // The cases go from foreign text through broken JSON to valid JSON with wrong content. Syntax
  // errors name a byte: text cut to 300 bytes fails at 300, and a missing comma is noticed where
  // the next key begins. Errors of content name the field, with items counted from 1. A count of
  // 300 lost is refused because that minute sent only 120.
  const struct {
    std::string text, error;
  } cases[] = {
      {"", "This is not a Netsonde watch report (it is not JSON)."},
      {"time,hop,address,rtt_ms\n", "This is not a Netsonde watch report (it is not JSON)."},
      {"{\"name\": 1}", "This is not a Netsonde watch report (no \"format\" field)."},
      {"[1, 2]", "This is not a Netsonde watch report (no \"format\" field)."},
      {replaced("netsonde-watch-report", "other"),
       "This is not a Netsonde watch report (its \"format\" is not \"netsonde-watch-report\")."},
      {good.substr(0, 300), "The report is damaged at byte 300: the text ends too soon."},
      {replaced("\"rounds\": 600,", "\"rounds\": 600"),
       "The report is damaged at byte " +
           std::to_string(replaced("\"rounds\": 600,", "\"rounds\": 600").find("\"pauses\"")) +
           ": a comma or closing brace was expected."},
      {good + "x",
       "The report is damaged at byte " + std::to_string(good.size()) + ": text after the end."},
      {replaced("\"version\": 1", "\"version\": 2"),
       "This watch report is of a version (2) that this Netsonde cannot read."},
      {replaced("\"sent\": 8, ", ""),
       "The report is damaged: the report hops item 1 has no \"sent\"."},
      {replaced("\"protocol\": \"udp\"", "\"protocol\": \"sctp\""),
       "The report is damaged: the report names an unknown protocol \"sctp\"."},
      {replaced("\"rtt_ms\": 0.31", "\"rtt_ms\": \"fast\""),
       "The report is damaged: the report hops item 1 samples item 1 has \"rtt_ms\" that is not a "
       "number."},
      {replaced(":00.500", ":00.5"),
       "The report is damaged: the report hops item 1 samples item 2 has a \"time\" that is no ISO "
       "8601 time."},
      {replaced("\"lost\": 3", "\"lost\": 300"),
       "The report is damaged: the report hops item 1 minutes item 1 has more lost than sent."},
      {replaced("\"rate_limited\": true", "\"rate_limited\": 1"),
       "The report is damaged: the report hops item 2 has \"rate_limited\" that is not true or "
       "false."},
      {replaced("\"end\": null", "\"end\": 5"),
       "The report is damaged: the report pauses item 2 has \"end\" that is not a string."},
      {replaced("\"rounds\": 600", "\"rounds\": -1"),
       "The report is damaged: the report has \"rounds\" that is no count."},
  };
  for (const auto& c : cases) {
    net::WatchReport r;
    // A marker to show that a failed read leaves the caller's report alone, even when the fault
    // lies deep inside the hops.
    r.target = "untouched";
    std::string error;
    EXPECT_FALSE(net::readReportJson(c.text, r, error)) << c.error;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(r.target, "untouched") << c.error;
  }
}

TEST(JsonReader, TakesWhatTheStandardAllowsAndNothingElse) {
  const std::string deep(100, '[');  // nested past the reader's depth
  // Some refusals go beyond grammar. The standard only advises against repeated keys, but this
  // reader rejects them, and 1e999 is well formed yet larger than a double can hold. An escaped
  // high surrogate needs its low half, and a raw tab inside a string must be escaped.
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"{\"a\": [1, -2.5e3, true, false, null, \"\\u00e9\\ud83d\\ude00\\n\"]}", true},
      {" \t\r\n7 ", true},
      {"01", false},
      {"1.", false},
      {"1e", false},
      {"-", false},
      {"\"\\ud83d\"", false},
      {"\"\\x\"", false},
      {"\"a\tb\"", false},
      {"{\"a\": 1, \"a\": 2}", false},
      {"[1,]", false},
      {"{\"a\" 1}", false},
      {"nul", false},
      {"1e999", false},
      {deep.c_str(), false},
  };
  for (const auto& c : cases) {
    net::JsonValue v;
    net::JsonError e;
    EXPECT_EQ(net::parseJson(c.text, v, e), c.ok) << c.text << ": " << e.what;
  }
  net::JsonValue v;
  net::JsonError e;
  ASSERT_TRUE(net::parseJson("{\"s\": \"\\u00e9\\ud83d\\ude00\"}", v, e));
  // The two escapes form one character: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. It must come out
  // as a single four-byte UTF-8 sequence, not as two encoded halves.
  EXPECT_EQ(v.member("s")->string(), "\u00e9\U0001F600");
}

}  // namespace

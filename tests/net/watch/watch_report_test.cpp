/*
 * Renders a hand-filled watch report as text, CSV, JSON and per-probe CSV and compares the first
 * three and the last byte for byte with expected files. A guard fixes the time zone and another
 * installs a locale with a decimal comma, because both are process or thread state that could leak
 * into the output. Narrower tests change one part of the same sample, such as its rows or its
 * protocol, and search the rendered string. The last test feeds an engine by hand and checks the
 * rows derived from it. The expected files and the sample must change together.
 */
#include "net/watch/watch_report.h"

#include <gtest/gtest.h>
#include <langinfo.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "net/watch/watch_report_samples.h"
#include "tests/net/watch/watch_engine_fixture.h"
#include "tests/support/scoped_locale.h"

namespace {

using namespace watchtest;

// Five minutes of a watch over four hops: a clean router, a silent one, a
// load-balanced one whose name needs quoting, and the destination.
net::WatchReport sampleReport() {
  net::WatchReport r;
  r.target = "dest.lab";
  r.address = "10.0.4.2";
  r.start = "2026-12-20T15:00:00+01:00";
  r.end = "2026-12-20T15:05:00+01:00";
  r.intervalS = 1.0;
  r.rounds = 300;
  r.protocol = {platform::ProbeKind::TcpSyn, 443};
  // These initializers are positional, so a field added to or moved within the row type shifts the
  // values after it. Compare all four rows when that happens.
  net::WatchReportRow clean{1,    "r1.lab", "10.0.1.1", {},   0.0,   300,   300,
                            true, 0.312,    0.4,        0.25, 1.875, 0.1234};
  // With nothing received the flag is false and the times are zeros that stand for no measurement,
  // so a format must not print them as 0 ms.
  net::WatchReportRow silent{2, "", "", {}, 100.0, 300, 0, false, 0, 0, 0, 0, 0};
  net::WatchReportRow balanced{3,          "odd,\"name\"",
                               "10.0.3.1", {"10.0.3.9", "10.0.3.10"},
                               12.5,       300,
                               262,        true,
                               12.05,      11.96,
                               3.2,        48.75,
                               6.5};
  net::WatchReportRow destination{4,    "",   "10.0.4.2", {},  2.0,  300, 294,
                                  true, 14.0, 13.25,      9.5, 60.0, 7.75};
  // 15:00:00 local: a minute folded, then probes kept one by one.
  constexpr int64_t start = 1797775200000;
  destination.minutes = {{start, 60, 2, 9.5, 60.0, 793.5, 12345.25}};
  // The kept probes begin after the folded minute: start + 60'250 is 15:01:00.250 local. The
  // second one has its flag set, no time and no address, which covers a probe without an answer.
  destination.samples = {{start + 60'250, false, 14.0, "10.0.4.2"}, {start + 61'250, true, 0, ""}};
  // The answer comes from one of the row's other addresses, not its main one, so the per-probe
  // output has to take the address from the sample.
  balanced.samples = {{start + 60'125, false, 12.05, "10.0.3.9"}};
  // The silent router lets the probes after it through.
  silent.rateLimited = true;
  // The rows are copied here, so a change made to the local variables after this line would not
  // reach the report.
  r.rows = {clean, silent, balanced, destination};
  // The second pause has an empty end, meaning it is still open. The CSV shows it as a start and a
  // slash with nothing after it.
  r.pauses = {{"2026-12-20T15:01:00+01:00", "2026-12-20T15:02:30+01:00"},
              {"2026-12-20T15:04:00+01:00", ""}};
  return r;
}

// The expected files' times are in CET.
class ScopedZone {
 public:
  // The old value is copied into a string because the pointer from getenv may not survive the
  // setenv that follows. tzset then makes the C library take up the new zone.
  explicit ScopedZone(const char* tz) {
    if (const char* saved = std::getenv("TZ")) saved_ = saved;
    setenv("TZ", tz, 1);
    tzset();
  }
  // Puts TZ back as it was, and removes it if it was unset, so tests that run later in this
  // process see their own zone.
  ~ScopedZone() {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // A copy would restore TZ a second time, possibly over a zone set in between.
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  // Empty optional means TZ was not set, which differs from a TZ set to an empty string.
  std::optional<std::string> saved_;
};

// Reads in binary mode so that line endings are compared as they are. A missing file is reported
// by name and gives an empty string, since a function that returns a value cannot use ASSERT.
std::string expectedFile(const std::string& name) {
  std::ifstream in(std::string(WATCH_EXPECTED_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Shared by the test in the default locale and the one with a decimal comma, so both demand
// exactly the same bytes.
void expectEachFormat() {
  // POSIX zones count hours west of Greenwich, so CET-1 is one hour east, +01:00. It has no
  // daylight saving rule and needs no zone database.
  const ScopedZone cet("CET-1");
  const struct {
    net::ReportFormat format;
    const char* file;
  } cases[] = {{net::ReportFormat::Text, "report.txt"},
               {net::ReportFormat::Csv, "report.csv"},
               {net::ReportFormat::Json, "report.json"},
               {net::ReportFormat::CsvProbes, "report_probes.csv"}};
  for (const auto& c : cases)
    EXPECT_EQ(net::formatReport(sampleReport(), c.format), expectedFile(c.file)) << c.file;
}

TEST(WatchReport, EachFormatAsExpected) { expectEachFormat(); }

// German numbers, made for this test: few systems have the locale ready,
// and this thread alone uses it.
class DecimalCommaLocale {
 public:
  // Each early return leaves locale_ empty, which inForce() reports as false. The caller must
  // check that, as a constructor cannot fail a test by itself.
  DecimalCommaLocale() {
    // mkdtemp replaces the six X's in place, so this must be a writable array and not a pointer to
    // a literal.
    char folder[] = "/tmp/netsonde-locale-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    // Stored before localedef runs, so the destructor removes the folder even when making the
    // locale fails.
    folder_ = folder;
    if (std::system(("localedef -i de_DE -f UTF-8 '" + folder_ + "/de_DE.UTF-8'").c_str()) != 0)
      return;
    const char* saved = std::getenv("LOCPATH");
    const std::optional<std::string> savedLocPath =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    // glibc looks for compiled locales in LOCPATH. It has to point at the folder only while the
    // locale is loaded, and is put back right after.
    setenv("LOCPATH", folder_.c_str(), 1);
    locale_.emplace("de_DE.UTF-8");
    if (savedLocPath)
      setenv("LOCPATH", savedLocPath->c_str(), 1);
    else
      unsetenv("LOCPATH");
  }
  ~DecimalCommaLocale() {
    // The locale is dropped before its files are deleted, so the thread does not go on using a
    // locale whose folder is gone.
    locale_.reset();
    std::error_code ignored;
    // The error_code overload keeps a failed deletion from throwing out of a destructor. The
    // folder is empty when mkdtemp failed, and then there is nothing to remove.
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
  bool inForce() const { return locale_ && locale_->inForce(); }

 private:
  std::string folder_;
  // Optional because it can be built only once the files exist and LOCPATH is set, and must be
  // ended before the files go.
  std::optional<support::ThreadLocale> locale_;
};

// The program takes its number format from the environment (as any Qt
// program does), and a comma in a number would split a CSV field or break
// the JSON.
TEST(WatchReport, NumbersKeepTheirPointInALocaleWithADecimalComma) {
  const DecimalCommaLocale german;
  ASSERT_TRUE(german.inForce()) << "localedef could not make de_DE.UTF-8 (package locales)";
  // Proves that the comma really applies to this thread. Without it the comparison below could
  // pass in a locale that uses a point.
  ASSERT_STREQ(nl_langinfo(RADIXCHAR), ",");
  expectEachFormat();
}

TEST(WatchReport, AWatchWithoutRowsYet) {
  net::WatchReport r = sampleReport();
  r.rows.clear();
  r.rounds = 0;
  EXPECT_NE(net::reportJson(r).find("\"hops\": []\n}\n"), std::string::npos);
  // The first line break is also the last character, so there is exactly one line.
  EXPECT_EQ(net::reportCsv(r).find('\n') + 1, net::reportCsv(r).size());  // the heading alone
}

// A protocol without a port gives an empty CSV field and a JSON null, not 0. The CSV tails also
// pin the two pauses, joined by a space, the open one ending in its slash.
TEST(WatchReport, NamesTheProtocolAndItsPort) {
  const struct {
    net::WatchProtocol protocol;
    const char *text, *csvTail, *json;
  } cases[] = {
      {{platform::ProbeKind::IcmpEcho, 0},
       "Protocol: ICMP\n",
       ",icmp,,false,2026-12-20T15:01:00+01:00/2026-12-20T15:02:30+01:00 "
       "2026-12-20T15:04:00+01:00/\n",
       "  \"protocol\": \"icmp\",\n  \"port\": null,\n"},
      {{platform::ProbeKind::Udp, 33434},
       "Protocol: UDP port 33434\n",
       ",udp,33434,false,2026-12-20T15:01:00+01:00/2026-12-20T15:02:30+01:00 "
       "2026-12-20T15:04:00+01:00/\n",
       "  \"protocol\": \"udp\",\n  \"port\": 33434,\n"},
  };
  for (const auto& c : cases) {
    net::WatchReport r = sampleReport();
    r.protocol = c.protocol;
    EXPECT_NE(net::reportText(r).find(c.text), std::string::npos) << c.text;
    const std::string csv = net::reportCsv(r);
    // Compares only the end of the file, that is the last columns of the last row, which is the
    // destination's.
    EXPECT_EQ(csv.substr(csv.size() - std::strlen(c.csvTail)), c.csvTail);
    EXPECT_NE(net::reportJson(r).find(c.json), std::string::npos) << c.json;
  }
}

TEST(WatchReport, TheHopThatEndsTheRouteSaysWhy) {
  net::WatchReportRow row;
  row.address = "10.0.3.1";
  row.name = "r3.lab";
  row.unreachable = "host unreachable";
  EXPECT_EQ(net::hostColumn(row), "r3.lab (10.0.3.1) - host unreachable");
}

// Only the last extension counts, in either case, and anything unknown is text: "a.json.txt" is
// text, "csv" has no dot, and the dot in "dir.csv/a" belongs to the folder.
TEST(WatchReport, FormatFollowsTheExtension) {
  const struct {
    const char* name;
    net::ReportFormat format;
  } cases[] = {{"a.csv", net::ReportFormat::Csv},     {"A.JSON", net::ReportFormat::Json},
               {"a.txt", net::ReportFormat::Text},    {"report", net::ReportFormat::Text},
               {"csv", net::ReportFormat::Text},      {"a.json.txt", net::ReportFormat::Text},
               {"dir.csv/a", net::ReportFormat::Text}};
  for (const auto& c : cases) EXPECT_EQ(net::reportFormatOf(c.name), c.format) << c.name;
}

TEST(WatchReport, TimesCarryTheirOffsetFromUtc) {
  // 2026-12-20 14:00:00 UTC
  const auto t = std::chrono::system_clock::from_time_t(1797775200);
  const struct {
    const char* tz;
    const char* text;
    const char* textMs;
  } cases[] = {{"UTC0", "2026-12-20T14:00:00+00:00", "2026-12-20T14:00:00.007+00:00"},
               {"CET-1", "2026-12-20T15:00:00+01:00", "2026-12-20T15:00:00.007+01:00"},
               {"<-0330>3:30", "2026-12-20T10:30:00-03:30", "2026-12-20T10:30:00.007-03:30"}};
  for (const auto& c : cases) {
    // Lives for one iteration, so each zone is undone before the next is set.
    const ScopedZone zone(c.tz);
    EXPECT_EQ(net::isoLocalTime(t), c.text) << c.tz;
    EXPECT_EQ(net::isoLocalTimeMs(1797775200007), c.textMs) << c.tz;
  }
  const ScopedZone utc("UTC0");
  // One millisecond before the epoch must round down to second -1 with 999 ms. Plain truncating
  // division would give second 0 and -1 ms.
  EXPECT_EQ(net::isoLocalTimeMs(-1), "1969-12-31T23:59:59.999+00:00");
}

TEST_F(EngineTest, ReportRowsTakeTheMostFrequentAddressAndItsName) {
  startOnRoute(2);
  for (int r = 0; r < 3; ++r) {
    toNextRound();
    const auto rs = round();
    engine.deliver({rs[0].id, net::AnswerKind::TimeExceeded, v4(10, 0, 9, 9), 2});
  }
  // An empty string means no name, and the host column then shows the address alone, as for the
  // second row.
  const auto rows = net::reportRows(engine, [](const net::WatchAddress& a) {
    return a == v4(10, 0, 9, 9) ? std::string("nine.lab") : std::string();
  });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].address, "10.0.9.9");
  EXPECT_EQ(rows[0].name, "nine.lab");
  EXPECT_EQ(rows[0].otherAddresses, std::vector<std::string>{"10.0.1.1"});
  EXPECT_EQ(net::hostColumn(rows[0]), "nine.lab (10.0.9.9)");
  EXPECT_EQ(net::hostColumn(rows[1]), "10.0.4.2");
  // One round from the start and three from the loop. Sent probes count even though the loop left
  // hop 2 unanswered.
  EXPECT_EQ(rows[1].sent, 4);
}

}  // namespace

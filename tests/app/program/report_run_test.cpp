/*
 * Drives ReportRun inside the test process, against a fake platform, a fake prober and a clock
 * moved by hand. The fixture sets up the names and the route, and its run() alternates between
 * processing Qt events and advancing the clock to the engine's next wake until the finish callback
 * delivers a status. The tests then check that status together with the output, the error text and
 * the engine's round count. Every probe is answered through the fixture's route object, so
 * changing that object changes the network for the next run.
 */
#include "app/program/report_run.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <optional>

#include "net/watch/watch_report_reader.h"
#include "tests/mock/fake_platform.h"
#include "tests/mock/fake_prober.h"
#include "tests/net/watch/watch_engine_fixture.h"

namespace {

using namespace std::chrono_literals;

// The fake's line of three routers to 10.0.4.2 (dest.lab); hop 1 has a
// reverse name.
class ReportRunTest : public ::testing::Test {
 protected:
  fake::FakePlatform fp;
  watchtest::ManualClock clock;
  // Built from the clock, so the clock must stay declared above it.
  fake::FakeProbeApi probes{clock};
  fake::LineRoute line;

  void SetUp() override {
    fp.addrInfoByName["dest.lab"] = fake::addrInfo("dest.lab", {"10.0.4.2"});
    const uint8_t r1[4] = {10, 0, 1, 1};
    uint32_t a;
    // The key is the four address bytes as they lie in memory, so it is in network order on any
    // machine.
    std::memcpy(&a, r1, 4);
    fp.hostsByAddr[a] = {"r1.lab", {}, {}};
    probes.immediate = true;
    // The route is looked up through this at each probe, so a test may alter or replace it after
    // SetUp.
    probes.route = [this](const platform::ProbeRequest& r) { return line(r); };
  }

  // Runs the report to its end, the clock following the watch's wakes;
  // the exit status, nullopt when it never ended.
  std::optional<int> run(ReportRun& r) {
    std::optional<int> status;
    r.start([&](int s) { status = s; });
    QElapsedTimer real;
    real.start();
    // The limit is in real time, because the manual clock stands still when the run is stuck. A
    // run that never ends gives nullopt, which equals no status.
    while (!status && real.elapsed() < 10'000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      const net::WatchTime wake = r.engine().nextWake();
      // A wake of max() is no time to advance to, and one already due needs no advance.
      // Half-second intervals therefore pass without real waiting.
      if (wake != net::WatchTime::max() && wake > clock.now()) clock.advance(wake - clock.now());
    }
    return status;
  }
  ReportRequest request(const char* host, int64_t count, net::ReportFormat format) {
    ReportRequest q;
    q.watch.host = host;
    q.watch.intervalS = 0.5;
    q.count = count;
    q.format = format;
    return q;
  }
};

TEST_F(ReportRunTest, SendsItsRoundsAndWritesTheReportInEachFormat) {
  std::vector<std::string> progress;
  ReportRun text(platform::Platform{fp, fp, fp, &probes}, clock,
                 request("dest.lab", 3, net::ReportFormat::Text),
                 [&](const std::string& line) { progress.push_back(line); });
  EXPECT_EQ(run(text), ReportRun::kAnswered);
  EXPECT_EQ(text.engine().rounds(), 3);
  EXPECT_EQ(progress, (std::vector<std::string>{"Round 1 of 3", "Round 2 of 3", "Round 3 of 3"}));
  EXPECT_TRUE(text.error().empty());
  EXPECT_NE(text.output().find("Target:   dest.lab\n"), std::string::npos) << text.output();
  EXPECT_NE(text.output().find("  1  r1.lab (10.0.1.1)"), std::string::npos) << text.output();
  EXPECT_NE(text.output().find("  4  10.0.4.2 "), std::string::npos) << text.output();

  ReportRun csv(platform::Platform{fp, fp, fp, &probes}, clock,
                request("10.0.4.2", 2, net::ReportFormat::Csv));
  EXPECT_EQ(run(csv), ReportRun::kAnswered);
  // A header and one line per hop.
  EXPECT_EQ(std::count(csv.output().begin(), csv.output().end(), '\n'), 5) << csv.output();

  ReportRun json(platform::Platform{fp, fp, fp, &probes}, clock,
                 request("dest.lab", 4, net::ReportFormat::Json));
  EXPECT_EQ(run(json), ReportRun::kAnswered);
  net::WatchReport read;
  std::string error;
  // Fatal on failure, since the checks below need a report that was read back.
  ASSERT_TRUE(net::readReportJson(json.output(), read, error)) << error;
  EXPECT_EQ(read.rounds, 4);
  ASSERT_EQ(read.rows.size(), 4u);
  EXPECT_EQ(read.rows[3].sent, 4);
  EXPECT_EQ(read.rows[3].samples.size(), 4u);
  EXPECT_EQ(read.rows[0].name, "r1.lab");
}

TEST_F(ReportRunTest, ADestinationThatNeverAnswersIsStatusOne) {
  // An empty error means a report is still expected; otherwise the text is how the error must
  // begin.
  const struct {
    const char* what;
    std::function<void()> arrange;
    const char* host;
    std::string error;
  } cases[] = {
      {"silent", [&] { line.silent = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13}; }, "10.0.4.2", ""},
      {"unreachable", [&] { line.unreachableAt = 2; }, "10.0.4.2", ""},
      {"not found", [] {}, "nowhere.lab", "No address found for nowhere.lab."},
      {"refused", [&] { probes.openErrors[platform::ProbeKind::IcmpEcho] = EACCES; }, "10.0.4.2",
       "ICMP is refused to this user"},
  };
  for (const auto& c : cases) {
    // All cases share one fixture, so without this reset the silent hops of the first case would
    // carry over into the next.
    line = {};
    probes.openErrors.clear();
    c.arrange();
    ReportRun r(platform::Platform{fp, fp, fp, &probes}, clock,
                request(c.host, 2, net::ReportFormat::Text));
    EXPECT_EQ(run(r), ReportRun::kNeverAnswered) << c.what;
    // Only the beginning is compared: for the refused case the first 28 characters, whatever
    // follows them.
    EXPECT_EQ(r.error().substr(0, c.error.size()), c.error) << c.what;
    EXPECT_EQ(r.output().empty(), !c.error.empty()) << c.what;
  }
}

}  // namespace

// The watch's options on the command line: what they ask for, and the
// status and message of a bad value.
#include "app/program/command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/program/display_check.h"

namespace {

// Runs the parser as main would, with the program name put in front. No value back means that the
// program goes on with the request in watch; a number is the exit status. The name must be
// inserted before the pointers are taken, because growing the vector moves the strings they point
// into. The closing null follows the argv convention and is not counted in argc.
std::optional<int> run(std::vector<std::string> words, std::optional<WatchRequest>* watch) {
  words.insert(words.begin(), "netsonde");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return handleCommandLine(static_cast<int>(words.size()), argv.data(), watch);
}

// Without --port, UDP gets 33434, TCP 443 and ICMP 0, and the interval is 1 second when not given.
// Protocol names are accepted in either case, values may follow a blank or an equals sign, and
// options may stand before --watch.
TEST(CommandLine, TheWatchTakesItsProtocolPortAndInterval) {
  using platform::ProbeKind;
  const struct {
    std::vector<std::string> words;
    ProbeKind kind;
    uint16_t port;
    double intervalS;
  } cases[] = {
      {{"--watch", "h.example"}, ProbeKind::IcmpEcho, 0, 1.0},
      {{"--watch", "h.example", "--proto", "udp"}, ProbeKind::Udp, 33434, 1.0},
      {{"--watch", "h.example", "--proto", "TCP"}, ProbeKind::TcpSyn, 443, 1.0},
      {{"--watch", "h.example", "--proto", "tcp", "--port", "22", "--interval", "0.5"},
       ProbeKind::TcpSyn,
       22,
       0.5},
      {{"--port=53", "--proto=udp", "--watch", "h.example", "--interval=60"},
       ProbeKind::Udp,
       53,
       60},
  };
  for (const auto& c : cases) {
    std::optional<WatchRequest> watch;
    EXPECT_EQ(run(c.words, &watch), std::nullopt) << c.words.back();
    ASSERT_TRUE(watch);
    EXPECT_EQ(watch->host, "h.example");
    EXPECT_EQ(watch->protocol.kind, c.kind);
    EXPECT_EQ(watch->protocol.port, c.port);
    EXPECT_DOUBLE_EQ(watch->intervalS, c.intervalS);
  }
}

// Covers values just outside the limits, such as ports 0 and 65536 or an interval of 61 where 60
// is accepted above, and text that is no plain number. Status 2 sets these apart from a surplus
// argument, which ends with 1.
TEST(CommandLine, ABadValueEndsWithStatusTwo) {
  const std::vector<std::string> cases[] = {
      {"--watch", "h", "--proto", "sctp"},
      {"--watch", "h", "--proto", "udp", "--port", "0"},
      {"--watch", "h", "--proto", "udp", "--port", "65536"},
      {"--watch", "h", "--proto", "tcp", "--port", "http"},
      {"--watch", "h", "--port", "443"},  // ICMP has no port
      {"--watch", "h", "--interval", "0.1"},
      {"--watch", "h", "--interval", "61"},
      {"--watch", "h", "--interval", "nan"},
      {"--watch", "h", "--interval", "1,5"},
      {"--proto", "udp"},  // without --watch
  };
  for (const auto& words : cases) {
    std::optional<WatchRequest> watch;
    // Capturing starts before the call and must be ended by GetCapturedStderr in the same pass,
    // since googletest allows one stderr capture at a time.
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(words, &watch), 2) << words[words.size() - 1];
    const std::string said = testing::internal::GetCapturedStderr();
    // The message names the option it is about.
    const std::string option = words.size() > 2 ? words[words.size() - 2] : words[0];
    EXPECT_NE(said.find("netsonde: " + option), std::string::npos) << said;
    EXPECT_FALSE(watch);
  }
}

// The host is taken over as written, brackets and zone included. An empty one after the equals
// sign still makes a request at this stage, with an empty host.
TEST(CommandLine, TheWatchTakesItsHostAfterAnEqualsSign) {
  const struct {
    std::vector<std::string> words;
    const char* host;
  } cases[] = {
      {{"--watch=h.example"}, "h.example"},
      {{"--watch=[fe80::1%eth0]", "--proto=udp"}, "[fe80::1%eth0]"},
      {{"--watch="}, ""},
      {{"--watch", "h.example"}, "h.example"},
  };
  for (const auto& c : cases) {
    std::optional<WatchRequest> watch;
    EXPECT_EQ(run(c.words, &watch), std::nullopt) << c.words[0];
    ASSERT_TRUE(watch) << c.words[0];
    EXPECT_EQ(watch->host, c.host);
  }
}

// A lone "--" ends the options, so the "--watch=a" after it counts as a plain argument and is
// reported as surplus.
TEST(CommandLine, NamesTheArgumentThatIsOneTooMany) {
  const struct {
    std::vector<std::string> words;
    const char* extra;
  } cases[] = {
      {{"--watch", "a", "b"}, "'b'"},
      {{"--watch=a", "b"}, "'b'"},
      {{"a"}, "'a'"},  // without --watch, any host is one too many
      {{"--", "--watch=a"}, "'--watch=a'"},
  };
  for (const auto& c : cases) {
    std::optional<WatchRequest> watch;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(c.words, &watch), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("unexpected argument " + std::string(c.extra)), std::string::npos) << said;
  }
}

// Builds its own argv because run has no place for the report request. Left out, the count is 10
// and the format text; format names are accepted in capitals. The probe options land in the
// request inside the report, and the separate watch request stays empty, so only one mode starts.
TEST(CommandLine, TheReportTakesItsHostRoundsAndFormat) {
  const struct {
    std::vector<std::string> words;
    int64_t count;
    net::ReportFormat format;
    platform::ProbeKind kind;
  } cases[] = {
      {{"--report", "h.example"}, 10, net::ReportFormat::Text, platform::ProbeKind::IcmpEcho},
      {{"--report=h.example", "--count", "3", "--format", "JSON"},
       3,
       net::ReportFormat::Json,
       platform::ProbeKind::IcmpEcho},
      {{"--format=csv", "--proto", "tcp", "--report", "h.example", "--count=1"},
       1,
       net::ReportFormat::Csv,
       platform::ProbeKind::TcpSyn},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "netsonde");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::optional<WatchRequest> watch;
    std::optional<ReportRequest> report;
    EXPECT_EQ(handleCommandLine(static_cast<int>(words.size()), argv.data(), &watch, &report),
              std::nullopt)
        << c.words[0];
    EXPECT_FALSE(watch);
    ASSERT_TRUE(report) << c.words[0];
    EXPECT_EQ(report->watch.host, "h.example");
    EXPECT_EQ(report->count, c.count);
    EXPECT_EQ(report->format, c.format);
    EXPECT_EQ(report->watch.protocol.kind, c.kind);
  }
}

// Sets the display's variables for the test, and puts them back after.
class DisplayEnvironment {
 public:
  // A null value unsets the variable, while an empty string sets it to empty; the cases below need
  // both.
  explicit DisplayEnvironment(const std::map<std::string, const char*>& values) {
    for (const auto& [name, value] : values) {
      const char* before = getenv(name.c_str());
      // Copied before the change, because setenv or unsetenv may invalidate the pointer from
      // getenv. No value records that the variable was unset, which differs from empty.
      saved_[name] = before ? std::optional<std::string>(before) : std::nullopt;
      if (value)
        setenv(name.c_str(), value, 1);
      else
        unsetenv(name.c_str());
    }
  }
  ~DisplayEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  // A copy would restore the variables a second time, possibly over values set since.
  DisplayEnvironment(const DisplayEnvironment&) = delete;
  DisplayEnvironment& operator=(const DisplayEnvironment&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// An empty DISPLAY or WAYLAND_DISPLAY counts as none. In a platform list one entry that needs no
// display is enough, so "wayland;offscreen" passes and "wayland;xcb" does not. Text after a colon
// is the plugin's parameters, and -platform without a value changes nothing.
TEST(DisplayCheck, MissingOnlyWhereThePlatformNeedsOne) {
  const struct {
    const char* display;
    const char* wayland;
    const char* qpa;
    std::vector<std::string> words;
    bool missing;
  } cases[] = {
      {nullptr, nullptr, nullptr, {}, true},
      {":0", nullptr, nullptr, {}, false},
      {nullptr, "wayland-0", nullptr, {}, false},
      {"", "", nullptr, {}, true},
      {nullptr, nullptr, "offscreen", {}, false},
      {nullptr, nullptr, "minimal", {}, false},
      {nullptr, nullptr, "xcb", {}, true},
      {nullptr, nullptr, "wayland-egl", {}, true},
      {nullptr, nullptr, "wayland;xcb", {}, true},
      {nullptr, nullptr, "wayland;offscreen", {}, false},
      {nullptr, nullptr, "offscreen:configfile=x.json", {}, false},
      {nullptr, nullptr, nullptr, {"-platform", "offscreen"}, false},
      {nullptr, nullptr, nullptr, {"--platform=offscreen"}, false},
      {nullptr, nullptr, "offscreen", {"-platform", "xcb"}, true},  // the command line wins
      {nullptr, nullptr, nullptr, {"-platform"}, true},
  };
  for (const auto& c : cases) {
    // Needs a name to last until the end of the pass; an unnamed temporary would put the variables
    // back before displayMissing reads them.
    const DisplayEnvironment env(
        {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", c.wayland}, {"QT_QPA_PLATFORM", c.qpa}});
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "netsonde");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    EXPECT_EQ(displayMissing(static_cast<int>(words.size()), argv.data()), c.missing)
        << (c.qpa ? c.qpa : "-") << " " << (words.size() > 1 ? words[1] : "");
  }
}

}  // namespace

// The watch's options on the command line: what they ask for, and the
// status and message of a bad value.
#include "app/program/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::optional<int> run(std::vector<std::string> words, std::optional<WatchRequest>* watch) {
  words.insert(words.begin(), "netsonde");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return handleCommandLine(static_cast<int>(words.size()), argv.data(), watch);
}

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
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(words, &watch), 2) << words[words.size() - 1];
    const std::string said = testing::internal::GetCapturedStderr();
    // The message names the option it is about.
    const std::string option = words.size() > 2 ? words[words.size() - 2] : words[0];
    EXPECT_NE(said.find("netsonde: " + option), std::string::npos) << said;
    EXPECT_FALSE(watch);
  }
}

}  // namespace

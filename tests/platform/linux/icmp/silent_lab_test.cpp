// Ping and Trace as an unprivileged user where answers do not come: the lab
// is silenced by the runner as root beforehand (the user could not do it),
// and the waits must end by their time limits, without a wrong answer.
#include "tests/netlab/lab_window.h"

namespace {

class Silent : public LabWindow {
 protected:
  static std::string hop(int n, const std::string& answer) {
    return "\r\n" + std::to_string(n) + " hop sent. Waiting for reply...." + answer;
  }
};

// Destination silenced.
TEST_F(Silent, RawPingLosesAllFour) {
  run("PingHost", "Check2", "Go_Ping", false);
  std::string expected = header_;
  for (int i = 0; i < 4; ++i)
    expected += "\r\nSent: 42 bytes. Waiting for reply....Received: Time Out";
  EXPECT_EQ(box("Progress"), expected + "\r\nEnd ping: 4 packets sent, 0 received");
}

// Routers silenced.
TEST_F(Silent, RawTraceHearsOnlyTheDestination) {
  run("TraceCmd", "Check1", "GoTrace", false);
  std::string expected = header_;
  for (int n = 0; n <= 3; ++n) expected += hop(n, "Received Time Out");
  expected += hop(4, "Received from: " + destIP_) + "\r\nTrace route end: 4 hops found.";
  EXPECT_EQ(box("TraceText"), expected);
}

// Routers silenced.
TEST_F(Silent, ServiceTraceHearsOnlyTheDestination) {
  run("TraceCmd", "Check1", "GoTrace", true);
  const std::string text = box("TraceText");
  for (int n = 1; n <= 3; ++n)
    EXPECT_NE(text.find(hop(n, "Received Time Out") + "\r\n"), std::string::npos) << n;
  EXPECT_NE(text.find(hop(4, "Received from: " + destIP_)), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.rfind("\r\n") + 2), "Trace route end. Found hops:  = 4");
}

}  // namespace

// Ping and Trace where the user may have no ICMP at all: neither a raw nor
// an unprivileged ICMP socket, and no helper. The raw-socket runs report the
// refused socket; the echo-service runs end without answers; nothing hangs.
#include "tests/netlab/lab_window.h"

namespace {

class NoIcmp : public LabWindow {};

TEST_F(NoIcmp, RawPingShowsTheRefusedSocket) {
  run("PingHost", "Check2", "Go_Ping", false);
  EXPECT_EQ(box("Progress"), header_ + "\r\nWSEACCES");
}

TEST_F(NoIcmp, RawTraceShowsTheRefusedSocket) {
  run("TraceCmd", "Check1", "GoTrace", false);
  EXPECT_EQ(box("TraceText"), header_ + "\r\nWSEACCES");
  EXPECT_EQ(find<QPushButton>("ClrTrace")->text().toStdString(), "Clear");
}

TEST_F(NoIcmp, ServicePingEndsWithoutAnswers) {
  run("PingHost", "Check2", "Go_Ping", true);
  std::string expected = header_;
  for (int i = 0; i < 4; ++i)
    expected += "\r\nSent 48 bits to " + dest_ + "...Receiving trip time = 0";
  EXPECT_EQ(box("Progress"), expected + "\r\nPing end. ");
}

TEST_F(NoIcmp, ServiceTraceRunsItsProbesWithoutAnswers) {
  run("TraceCmd", "Check1", "GoTrace", true);
  std::string expected = header_;
  for (int hop = 1; hop <= 26; ++hop)
    expected += "\r\n" + std::to_string(hop) +
                " hop sent. Waiting for reply....Received from: 0.0.0.0\r\nTrip time = 0";
  EXPECT_EQ(box("TraceText"), expected + "\r\nTrace route end. Found hops:  = 26");
}

}  // namespace

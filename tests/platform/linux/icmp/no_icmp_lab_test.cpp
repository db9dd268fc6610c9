// Ping and Trace where the user may have no ICMP at all: neither a raw nor
// an unprivileged ICMP socket, and no helper. The raw-socket runs report the
// refused socket, the echo-service runs the refused service; nothing hangs.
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

TEST_F(NoIcmp, ServicePingShowsTheRefusedService) {
  run("PingHost", "Check2", "Go_Ping", true);
  EXPECT_EQ(box("Progress"), header_ + "\r\nWSEACCES");
}

TEST_F(NoIcmp, ServiceTraceShowsTheRefusedService) {
  run("TraceCmd", "Check1", "GoTrace", true);
  EXPECT_EQ(box("TraceText"), header_ + "\r\nWSEACCES");
  EXPECT_EQ(find<QPushButton>("ClrTrace")->text().toStdString(), "Clear");
}

}  // namespace

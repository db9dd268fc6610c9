// Ping and Trace where the user may have no ICMP at all: neither a raw nor
// an unprivileged ICMP socket, and no helper. The raw-socket runs report the
// refused socket; the echo-service runs end without answers; nothing hangs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "app/main_window.h"
#include "app/output_box.h"
#include "platform/platform.h"
#include "tests/netlab/lab.h"

namespace {

using netlab::env;

class NoIcmp : public ::testing::Test {
 protected:
  void SetUp() override {
    NETLAB_REQUIRE_LAB();
    platform_ = std::make_unique<platform::LinuxPlatform>();
    platform::Platform parts = platform_->platform();
    window_ = std::make_unique<Mainfrm>(parts);
    dest_ = env("NETLAB_DEST_NAME");
    header_ = "Contacting host: " + env("NETLAB_DEST_IP") + "\r\nHost Name: " + dest_;
  }

  template <class T>
  T* find(const char* name) {
    return window_->findChild<T*>(QString::fromLatin1(name));
  }
  std::string box(const char* name) { return find<OutputBox>(name)->text().toStdString(); }

  void run(const char* field, const char* check, const char* go, bool service) {
    find<QLineEdit>(field)->setText(QString::fromStdString(dest_));
    find<QCheckBox>(check)->setChecked(service);
    find<QPushButton>(go)->click();
  }

  std::unique_ptr<platform::LinuxPlatform> platform_;
  std::unique_ptr<Mainfrm> window_;
  std::string dest_, header_;
};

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

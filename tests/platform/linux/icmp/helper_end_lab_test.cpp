// The ICMP helper killed with -9 while a page's echo waits for its answer,
// as a user who has only the helper: the echo under way fails with the
// layer's error, and a new helper serves the next run.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

#include "tests/netlab/lab_window.h"
#include "tests/support/own_process.h"

namespace {

class HelperEnd : public LabWindow {};

TEST_F(HelperEnd, AServicePingsEchoUnderWayFailsAndANewHelperServesTheNextPing) {
  // From this address nothing answers: its first echo waits ten seconds.
  const std::string quiet = netlab::env("NETLAB_SILENT_DEST_IP");
  std::vector<pid_t> killed;
  std::thread killer([&killed] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    killed = unpriv_test::childPids();
    for (const pid_t pid : killed) kill(pid, SIGKILL);
  });
  find<QLineEdit>("PingHost")->setText(QString::fromStdString(quiet));
  find<QCheckBox>("Check2")->setChecked(true);
  QElapsedTimer t;
  t.start();
  find<QPushButton>("Go_Ping")->click();
  const qint64 ms = t.elapsed();
  killer.join();
  const std::string quietRun = box("Progress");
  std::cout << quietRun << "\n";
  ASSERT_EQ(killed.size(), 1u) << "the helper, alone";
  // The layer's error ends the run at once; nothing passes for a loss.
  const auto l = lines(quietRun);
  ASSERT_EQ(l.size(), 4u) << quietRun;
  EXPECT_EQ(l[2].rfind("Sent 48 bits to ", 0), 0u) << l[2];
  EXPECT_EQ(l[2].find("Time Out"), std::string::npos) << l[2];
  EXPECT_EQ(l[3], "WSAECONNRESET");
  EXPECT_LT(ms, 5000);

  // The helper's watch reaps and replaces it on a thread of its own.
  std::vector<pid_t> now;
  for (int i = 0; i < 500; ++i) {
    now = unpriv_test::childPids();
    if (now.size() == 1 && now[0] != killed[0]) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(now.size(), 1u) << "one new helper, the old one reaped";
  EXPECT_NE(now[0], killed[0]);
  run("PingHost", "Check2", "Go_Ping", true);
  const std::string answered = box("Progress");
  std::cout << answered << "\n";
  const auto a = lines(answered);
  ASSERT_EQ(a.size(), 7u) << answered;
  const std::string sent = "Sent 48 bits to " + dest_ + "...Receiving trip time = ";
  for (size_t i = 2; i < 6; ++i) EXPECT_EQ(a[i].rfind(sent, 0), 0u) << a[i];
}

}  // namespace

// Two users, and only the other one admitted to ICMP ping sockets: ours
// traces through the helper, which cannot hold its identifier against him.
// He binds every identifier, reads our answers and the routers' reports of
// our requests, and sends requests of his own under them - the same
// sequence with a hop limit of 1, and the next sequences with our last
// data. The page's traces show only the true hops all the same, to an
// answering destination and to one that never answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTimer>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/netlab/lab_window.h"
#include "tests/platform/linux/icmp/squat_files.h"

namespace {

// The processes of ping_squatter's replay, each with its own files.
constexpr int kReplayers = 4;

using squat_files::await;
using squat_files::folder;

class Replay : public LabWindow {
 protected:
  // Clicks `button` once the box shows `seen`.
  void clickWhenShown(const char* boxName, const std::string& seen, const char* button) {
    auto* poll = new QTimer(window.get());
    QObject::connect(poll, &QTimer::timeout, [this, poll, boxName, seen, button] {
      if (box(boxName).find(seen) == std::string::npos) return;
      poll->stop();
      find<QPushButton>(button)->click();
    });
    poll->start(5);
  }
  std::string rawHop(int hop, const std::string& answer) {
    return std::to_string(hop) + " hop sent. Waiting for reply...." + answer;
  }
  std::string serviceHop(int hop, const std::string& from) {
    return std::to_string(hop) + " hop sent. Waiting for reply....Received from: " + from;
  }
};

TEST_F(Replay, AnotherUserReplayingOurRequestsAddsNoHopToOurTrace) {
  std::ofstream(folder() + "/go") << "go\n";
  size_t identifiers = 0;
  for (int k = 0; k < kReplayers; ++k) {
    const std::string bound = await(folder() + "/bound." + std::to_string(k), 60);
    size_t mine = 0, held = 0;
    ASSERT_EQ(std::sscanf(bound.c_str(), "%zu %zu", &mine, &held), 2) << k << ": " << bound;
    // His ping sockets may share an identifier (they reuse addresses, as
    // ping sockets do unless told otherwise); each process begins a quarter
    // of the identifiers farther on, so a quarter each covers them all.
    EXPECT_GE(mine, 65536u / kReplayers) << k;
    identifiers += mine;
  }

  const std::vector<std::string> from = {netlab::env("NETLAB_R1_IP"), netlab::env("NETLAB_R2_IP"),
                                         netlab::env("NETLAB_R3_IP"), destIP_};
  const std::string rawTrace =
      header_ + "\r\n" + rawHop(0, "Received Time Out") + "\r\n" +
      rawHop(1, "Received from: " + from[0]) + "\r\n" + rawHop(2, "Received from: " + from[1]) +
      "\r\n" + rawHop(3, "Received from: " + from[2]) + "\r\n" +
      rawHop(4, "Received from: " + destIP_) + "\r\nTrace route end: 4 hops found.";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    run("TraceCmd", "Check1", "GoTrace", false);
    EXPECT_EQ(box("TraceText"), rawTrace);
    run("TraceCmd", "Check1", "GoTrace", true);
    const auto l = lines(box("TraceText"));
    ASSERT_EQ(l.size(), 2u + 8u + 1u) << box("TraceText");
    for (int hop = 1; hop <= 4; ++hop) EXPECT_EQ(l[2 * hop], serviceHop(hop, from[hop - 1]));
    EXPECT_EQ(l.back(), "Trace route end. Found hops:  = 4");
  }
  std::cout << box("TraceText") << "\n";

  // The quiet address never answers: from hop 4 on each request waits its
  // second under way, while his reports of router 1 quote the next
  // sequence numbers.
  const std::string quiet = netlab::env("NETLAB_SILENT_DEST_IP");
  clickWhenShown("TraceText", "8 hop sent.", "ClrTrace");
  find<QLineEdit>("TraceCmd")->setText(QString::fromStdString(quiet));
  find<QCheckBox>("Check1")->setChecked(false);
  find<QPushButton>("GoTrace")->click();
  std::cout << box("TraceText") << "\n";
  const auto q = lines(box("TraceText"));
  ASSERT_EQ(q.size(), 2u + 9u + 1u) << box("TraceText");
  for (int hop = 1; hop <= 3; ++hop)
    EXPECT_EQ(q[2 + hop], rawHop(hop, "Received from: " + from[hop - 1]));
  for (int hop = 4; hop <= 8; ++hop) EXPECT_EQ(q[2 + hop], rawHop(hop, "Received Time Out"));

  std::ofstream(folder() + "/stop") << "stop\n";
  size_t read = 0, sent = 0;
  for (int k = 0; k < kReplayers; ++k) {
    const std::string replayed = await(folder() + "/replayed." + std::to_string(k), 30);
    size_t heard = 0, replays = 0;
    ASSERT_EQ(std::sscanf(replayed.c_str(), "%zu %zu", &heard, &replays), 2)
        << k << ": " << replayed;
    read += heard;
    sent += replays;
  }
  std::cout << "bound " << identifiers << " sockets, every identifier; read " << read
            << " of our answers and quoted requests; sent " << sent << " replays\n";
  EXPECT_GT(read, 0u) << "he read nothing of ours: the case proves nothing";
  EXPECT_GT(sent, 0u);
}

}  // namespace

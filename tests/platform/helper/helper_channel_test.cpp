// The helper program itself on its control channel: records that are no
// request, descriptors that are no data channel, and the hang-up that ends
// it. The test plays the GUI's part by hand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "platform/wire/icmp_helper_protocol.h"

namespace {

using namespace platform;

class HelperChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    control_ = pair[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], helper::kControlFd);
    char* argv[] = {const_cast<char*>(NETSONDE_TEST_HELPER), nullptr};
    char* envp[] = {nullptr};
    ASSERT_EQ(posix_spawn(&pid_, NETSONDE_TEST_HELPER, &actions, nullptr, argv, envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pair[1]);
    const auto ready = next();
    ASSERT_TRUE(ready.has_value());
    ASSERT_EQ(ready->kind, helper::kReady);
    ASSERT_EQ(resultOf(*ready), 0) << "the helper serves (it runs as root here)";
  }
  void TearDown() override {
    if (control_ >= 0) close(control_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The next record from the helper within two seconds.
  std::optional<helper::Message> next() {
    pollfd p{control_, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1) return std::nullopt;
    const ssize_t n = recv(control_, record_, sizeof record_, 0);
    if (n <= 0) return std::nullopt;
    return helper::decode(record_, static_cast<size_t>(n));
  }
  static int32_t resultOf(const helper::Message& m) {
    int32_t r;
    std::memcpy(&r, &m.argument, 4);
    return r;
  }

  // Sends kOpen for `endpoint` with `fd` as its data channel; the result.
  int32_t open(uint16_t endpoint, int fd) {
    helper::Message m;
    m.kind = helper::kOpen;
    m.endpoint = endpoint;
    m.tag = endpoint;
    uint8_t out[helper::kHeaderSize];
    const size_t n = helper::encode(m, out, sizeof out);
    iovec iov{out, n};
    alignas(cmsghdr) uint8_t space[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = space;
    msg.msg_controllen = sizeof space;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    if (sendmsg(control_, &msg, 0) < 0) return -9999;
    const auto answer = next();
    if (!answer || answer->kind != helper::kResult || answer->tag != endpoint) return -9998;
    return resultOf(*answer);
  }

  // Whether the helper has ended within `ms`, and how.
  std::optional<int> ended(int ms) {
    for (int i = 0; i < ms / 10; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      usleep(10000);
    }
    return std::nullopt;
  }

  // The helper's time on a processor so far, from the scheduler's account.
  std::chrono::nanoseconds cpuTime() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
    long long ns = 0;
    in >> ns;
    return std::chrono::nanoseconds(ns);
  }

  int control_ = -1;
  pid_t pid_ = -1;
  uint8_t record_[helper::kMaxRecord];
};

TEST_F(HelperChannel, OnlyAConnectedSeqpacketSocketBecomesADataChannel) {
  int pairs[3][2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pairs[0]), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pairs[1]), 0);
  const int listening = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string name = "netsonde-channel-" + std::to_string(getpid());
  std::memcpy(a.sun_path + 1, name.data(), name.size());
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&a),
                 static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())),
            0);
  ASSERT_EQ(listen(listening, 1), 0);
  const int udp = socket(AF_INET, SOCK_DGRAM, 0);
  const int unconnected = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  const int file = ::open("/dev/null", O_RDONLY);
  struct Case {
    const char* what;
    int fd;
  };
  const Case wrong[] = {
      {"the control channel's own peer", control_},
      {"a listening socket", listening},
      {"a unix stream socket", pairs[0][1]},
      {"a UDP socket", udp},
      {"an unconnected seqpacket socket", unconnected},
      {"a file", file},
  };
  uint16_t endpoint = 1;
  for (const Case& c : wrong) EXPECT_EQ(open(endpoint++, c.fd), -EINVAL) << c.what;
  EXPECT_EQ(open(endpoint, pairs[1][1]), 0) << "a connected seqpacket socket";
  for (int fd :
       {pairs[0][0], pairs[0][1], pairs[1][0], pairs[1][1], listening, udp, unconnected, file})
    close(fd);
  // Had it kept our own end, closing ours would not end it.
  close(control_);
  control_ = -1;
  const auto status = ended(3000);
  ASSERT_TRUE(status.has_value()) << "the helper outlived its control channel";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST_F(HelperChannel, AnEmptyRecordIsRefusedAndOnlyTheHangUpEndsIt) {
  ASSERT_EQ(send(control_, "", 0, 0), 0);
  const auto refused = next();
  ASSERT_TRUE(refused.has_value()) << "an answer, not the end";
  EXPECT_EQ(refused->kind, helper::kResult);
  EXPECT_EQ(resultOf(*refused), -EINVAL);
  EXPECT_FALSE(ended(200).has_value());
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  EXPECT_EQ(open(5, pair[1]), 0) << "still serving";
  close(pair[0]);
  close(pair[1]);
  shutdown(control_, SHUT_RDWR);
  const auto status = ended(3000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// An idle helper sleeps: also once a data channel has hung up, which poll
// reports at once and for good until the channel is let go.
TEST_F(HelperChannel, AnIdleHelperSleepsAlsoAfterAChannelHungUp) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  ASSERT_EQ(open(1, pair[1]), 0);
  close(pair[1]);
  close(pair[0]);  // the GUI's end: the helper's copy hangs up
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(send(control_, "", 0, 0), 0);
    ASSERT_TRUE(next().has_value()) << "request " << i;
  }
  usleep(20000);
  const auto before = cpuTime();
  usleep(300000);
  const auto used = cpuTime() - before;
  EXPECT_LT(used, std::chrono::milliseconds(30)) << "busy while nothing was asked";
}

}  // namespace

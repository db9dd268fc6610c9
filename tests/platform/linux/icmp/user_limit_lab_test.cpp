// Four helpers of one user serve at once, and no more: with four windows of
// the user holding theirs, the fifth helper ends at once and the window's
// raw Ping shows the shortage of buffers the layer reports for it; four
// helpers flooded together keep the user within four times one's rate.
#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/icmp/icmp_endpoint.h"
#include "platform/wire/icmp_helper_protocol.h"
#include "platform/wire/icmp_parse.h"
#include "tests/netlab/lab_window.h"

namespace {

// Children, each holding an endpoint of a helper of its own until the pipe
// from the test closes (or a minute has passed).
class Holders {
 public:
  // How many could open their endpoint.
  size_t start(size_t count) {
    int release[2];
    if (pipe(release) != 0) return 0;
    release_ = release[1];
    size_t opened = 0;
    for (size_t i = 0; i < count; ++i) {
      int ready[2];
      if (pipe(ready) != 0) break;
      const pid_t pid = fork();
      if (pid == 0) {
        close(release[1]);
        close(ready[0]);
        int err = 0;
        auto endpoint = platform::openIcmpEndpoint(&err);
        const char answer = endpoint ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1) _exit(1);
        pollfd p{release[0], POLLIN, 0};
        poll(&p, 1, 60000);
        _exit(0);
      }
      close(ready[1]);
      if (pid < 0) {
        close(ready[0]);
        break;
      }
      pids_.push_back(pid);
      char answer = 'n';
      if (read(ready[0], &answer, 1) == 1 && answer == 'y') ++opened;
      close(ready[0]);
    }
    close(release[0]);
    return opened;
  }
  ~Holders() {
    if (release_ >= 0) close(release_);
    for (pid_t pid : pids_) {
      int status;
      waitpid(pid, &status, 0);
    }
  }

 private:
  int release_ = -1;
  std::vector<pid_t> pids_;
};

// The echo requests one process's helper took within `seconds` of sending
// as fast as it answers.
size_t flood(double seconds) {
  int err = 0;
  auto e = platform::openIcmpEndpoint(&err);
  if (!e) return 0;
  const uint32_t dest = ::inet_addr(netlab::env("NETLAB_DEST_IP").c_str());
  std::vector<uint8_t> request(16, 0);
  request[0] = 8;
  size_t accepted = 0;
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < 10000000; ++i) {
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds)
      break;
    request[6] = static_cast<uint8_t>(i >> 8);
    request[7] = static_cast<uint8_t>(i);
    request[2] = request[3] = 0;
    const uint16_t sum = platform::icmp::internetChecksum(request.data(), request.size());
    request[2] = static_cast<uint8_t>(sum >> 8);
    request[3] = static_cast<uint8_t>(sum);
    if (e->sendTo(request.data(), request.size(), dest) > 0) ++accepted;
  }
  return accepted;
}

class UserLimit : public LabWindow {};

// Four helpers of one user, each flooded at once for the same second: the
// user's requests stay within four bursts and four rates.
TEST(UserRate, AFloodFromFourHelpersStaysWithinFourTimesTheRate) {
  NETLAB_REQUIRE_LAB();
  constexpr double kSeconds = 1.0;
  int results[2];
  ASSERT_EQ(pipe(results), 0);
  std::vector<pid_t> pids;
  for (int i = 0; i < 4; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      const auto accepted = static_cast<uint64_t>(flood(kSeconds));
      _exit(write(results[1], &accepted, sizeof accepted) == sizeof accepted ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    pids.push_back(pid);
  }
  uint64_t total = 0;
  for (size_t i = 0; i < pids.size(); ++i) {
    uint64_t accepted = 0;
    ASSERT_EQ(read(results[0], &accepted, sizeof accepted), static_cast<ssize_t>(sizeof accepted));
    EXPECT_GE(accepted, static_cast<uint64_t>(platform::helper::kBurst)) << "each helper serves";
    total += accepted;
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  close(results[0]);
  close(results[1]);
  std::printf("%llu requests from four helpers in %.1f s\n", static_cast<unsigned long long>(total),
              kSeconds);
  // A child may start its second a little after the others: a tenth of a
  // second of rate to spare for each.
  const double bound =
      4 * (platform::helper::kBurst + platform::helper::kRatePerSecond * (kSeconds + 0.1));
  EXPECT_LE(static_cast<double>(total), bound);
}

TEST_F(UserLimit, AFifthHelperOfOneUserEndsAndItsWindowShowsTheShortage) {
  Holders holders;
  ASSERT_EQ(holders.start(4), 4u) << "four helpers of one user serve";
  int err = 0;
  EXPECT_EQ(platform::openIcmpEndpoint(&err), nullptr);
  EXPECT_EQ(err, ENOBUFS);
  run("PingHost", "Check2", "Go_Ping", false);
  EXPECT_EQ(box("Progress"), header_ + "\r\nWSAENOBUFS");
}

// The kernel names a process after the file it was started through: a
// helper started through a link of another name would count no helper of
// its user, however many serve.
TEST_F(UserLimit, AHelperStartedUnderAnotherNameDoesNotServe) {
  const char* installed = std::getenv("NETSONDE_ICMP_HELPER");
  ASSERT_NE(installed, nullptr);
  char folder[] = "/tmp/netsonde-renamed-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string renamed = std::string(folder) + "/renamed-helper";
  ASSERT_EQ(symlink(installed, renamed.c_str()), 0);
  const std::string kept = installed;
  Holders holders;
  ASSERT_EQ(holders.start(4), 4u) << "four helpers of one user serve";
  setenv("NETSONDE_ICMP_HELPER", renamed.c_str(), 1);
  int err = 0;
  auto endpoint = platform::openIcmpEndpoint(&err);
  setenv("NETSONDE_ICMP_HELPER", kept.c_str(), 1);
  const bool opened = endpoint != nullptr;
  endpoint.reset();
  unlink(renamed.c_str());
  rmdir(folder);
  EXPECT_FALSE(opened) << "a fifth helper served under the name renamed-helper";
  EXPECT_EQ(err, ENOBUFS);
}

}  // namespace

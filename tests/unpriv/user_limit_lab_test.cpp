// Four helpers of one user serve at once, and no more: with four windows of
// the user holding theirs, the fifth helper ends at once and the window's
// raw Ping shows the shortage of buffers the layer reports for it.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/linux/icmp_endpoint.h"
#include "platform/wire/icmp_helper_protocol.h"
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

class UserLimit : public LabWindow {};

TEST_F(UserLimit, AFifthHelperOfOneUserEndsAndItsWindowShowsTheShortage) {
  Holders holders;
  ASSERT_EQ(holders.start(4), 4u) << "four helpers of one user serve";
  int err = 0;
  EXPECT_EQ(platform::openIcmpEndpoint(&err), nullptr);
  EXPECT_EQ(err, ENOBUFS);
  run("PingHost", "Check2", "Go_Ping", false);
  EXPECT_EQ(box("Progress"), header_ + "\r\nWSAENOBUFS");
}

}  // namespace

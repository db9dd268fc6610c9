// Checks around every lab run of this binary, when NETSONDE_EXPECT_ICMP_KIND
// names the ICMP endpoint kind the layer should fall back to ("dgram",
// "helper", or "none"): the process holds no capability before and after,
// the layer really takes that kind, and the run leaves no socket open and no
// helper running.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "platform/linux/icmp/icmp_endpoint.h"
#include "tests/support/own_process.h"

namespace {

std::string statusField(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + ":", 0) == 0) return line.substr(key.size() + 2);
  return "?";
}

void expectNoCapabilities(const char* when) {
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
    EXPECT_EQ(statusField(set), "0000000000000000") << set << " " << when;
}

std::set<std::string> openSockets() {
  std::set<std::string> out;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    char target[256] = {};
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    if (readlink(link.c_str(), target, sizeof target - 1) > 0 &&
        std::string(target).rfind("socket:", 0) == 0)
      out.insert(std::string(e->d_name) + " " + target);
  }
  closedir(d);
  return out;
}

class UnprivilegedRun : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* expected = std::getenv("NETSONDE_EXPECT_ICMP_KIND");
    if (expected == nullptr) return;
    active_ = true;
    EXPECT_NE(geteuid(), 0u) << "meant to run as an unprivileged user";
    expectNoCapabilities("before the run");
    socketsBefore_ = openSockets();
    // Both families at once: the IPv6 runs must fall back alike, and one
    // helper serves both, so the check starts no more helpers than one run.
    std::unique_ptr<platform::IcmpEndpoint> endpoints[2];
    const int families[2] = {AF_INET, AF_INET6};
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(families[i] == AF_INET ? "IPv4" : "IPv6");
      int err = 0;
      endpoints[i] = platform::openIcmpEndpoint(families[i], &err);
      if (std::string(expected) == "none") {
        EXPECT_EQ(endpoints[i], nullptr);
        EXPECT_EQ(err, EACCES);
      } else {
        ASSERT_NE(endpoints[i], nullptr) << "errno " << err;
        EXPECT_STREQ(endpoints[i]->kind(), expected);
      }
    }
  }

  void TearDown() override {
    if (!active_) return;
    expectNoCapabilities("after the run");
    EXPECT_EQ(openSockets(), socketsBefore_) << "sockets left open";
    EXPECT_EQ(unpriv_test::childProcesses(), "") << "helpers left running";
  }

 private:
  bool active_ = false;
  std::set<std::string> socketsBefore_;
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new UnprivilegedRun);

}  // namespace

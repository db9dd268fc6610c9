/*
 * Checks how the sockets layer starts, stops and names the host. The record filled by WSAStartup
 * is compared with what uname and getrlimit tell the same process, so those expectations follow
 * the machine. Each successful start needs its own WSACleanup, and a cleanup beyond that count
 * fails. The open-file limit belongs to the whole process, so the test that moves it holds a
 * FileLimit, whose destructor restores the saved value.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/linux/sockets/sockets.h"

namespace {

using platform::WSADATA;

// Puts the open-file soft limit back when the test is done with it.
class FileLimit {
 public:
  FileLimit() { ::getrlimit(RLIMIT_NOFILE, &saved_); }
  ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  // setrlimit refuses a soft limit above the hard one, so callers ask here before trying a value.
  bool allows(rlim_t soft) const {
    return saved_.rlim_max == RLIM_INFINITY || soft <= saved_.rlim_max;
  }
  // Starts from the saved pair so that the hard limit stays as it was; an unprivileged process
  // could not raise it again.
  bool setSoft(rlim_t soft) {
    rlimit l = saved_;
    l.rlim_cur = soft;
    return ::setrlimit(RLIMIT_NOFILE, &l) == 0;
  }

 private:
  rlimit saved_{};
};

TEST(LinuxStartup, ReportsThisSystem) {
  platform::LinuxSockets sockets;
  WSADATA d{};
  // 257 is 0x0101: major version in the low byte, minor in the high byte.
  ASSERT_EQ(sockets.WSAStartup(257, &d), 0);
  EXPECT_EQ(d.wVersion, 0x0101);
  EXPECT_EQ(d.wHighVersion, 0x0101);
  EXPECT_EQ(d.iMaxUdpDg, 65507);

  utsname u{};
  ASSERT_EQ(::uname(&u), 0);
  const std::string description(d.szDescription);
  EXPECT_NE(description.find("Netsonde"), std::string::npos) << description;
  EXPECT_NE(description.find(u.sysname), std::string::npos) << description;
  EXPECT_NE(description.find(u.release), std::string::npos) << description;
  EXPECT_LT(std::strlen(d.szDescription), sizeof d.szDescription);

  const std::string status(d.szSystemStatus);
  EXPECT_FALSE(status.empty());
  EXPECT_LT(status.size(), 40u);

  rlimit l{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &l), 0);
  const rlim_t expected = l.rlim_cur > 0xFFFF ? 0xFFFF : l.rlim_cur;
  EXPECT_EQ(d.iMaxSockets, expected);
  EXPECT_EQ(sockets.WSACleanup(), 0);
}

TEST(LinuxStartup, MaxSocketsFollowsTheSoftLimitCappedToSixteenBits) {
  FileLimit limit;
  struct Case {
    rlim_t soft;
    uint16_t shown;
  };
  // The last case tells a cap from a truncation: 70000 cut to 16 bits would show 4464.
  for (const Case c : {Case{300, 300}, Case{65535, 65535}, Case{70000, 65535}}) {
    if (!limit.allows(c.soft)) continue;  // the hard limit is lower; nothing to learn
    if (!limit.setSoft(c.soft)) {
      ADD_FAILURE() << "cannot set the soft limit to " << c.soft << ": " << std::strerror(errno);
      continue;
    }
    EXPECT_EQ(platform::describeSystem().iMaxSockets, c.shown) << c.soft;
  }
}

TEST(LinuxStartup, VersionsBelowOneOneAreRefused) {
  platform::LinuxSockets sockets;
  // With the major version in the low byte, 0x0200 asks for 0.2, not 2.0.
  for (uint16_t version : std::initializer_list<uint16_t>{0x0000, 0x0001, 0x0100, 0x0200}) {
    WSADATA d{};
    std::memset(&d, 0x5A, sizeof d);
    EXPECT_EQ(sockets.WSAStartup(version, &d), 10092) << std::hex << version;
    EXPECT_EQ(sockets.WSAGetLastError(), 10092);
    EXPECT_EQ(static_cast<unsigned char>(d.szDescription[0]), 0x5A) << "record left alone";
  }
  // Nothing was started, so there is nothing to clean up.
  EXPECT_EQ(sockets.WSACleanup(), -1);
  EXPECT_EQ(sockets.WSAGetLastError(), 10093);
}

TEST(LinuxStartup, LaterVersionsGetOneOne) {
  platform::LinuxSockets sockets;
  for (uint16_t version : std::initializer_list<uint16_t>{0x0101, 0x0201, 0x0002, 0x0202}) {
    WSADATA d{};
    EXPECT_EQ(sockets.WSAStartup(version, &d), 0) << std::hex << version;
    EXPECT_EQ(d.wVersion, 0x0101);
  }
  // One cleanup for each of the four starts above; the fifth has none left to match.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sockets.WSACleanup(), 0);
  EXPECT_EQ(sockets.WSACleanup(), -1);
}

TEST(LinuxStartup, HostNameIsTheKernelsAndMustFitTheBuffer) {
  platform::LinuxSockets sockets;
  char expected[256] = {};
  ASSERT_EQ(::gethostname(expected, sizeof expected - 1), 0);
  char name[64];
  std::memset(name, ' ', sizeof name);
  ASSERT_EQ(sockets.gethostname(name, 64), 0);
  EXPECT_STREQ(name, expected);

  char tiny[2] = {'x', 'x'};
  const int32_t n = static_cast<int32_t>(std::strlen(expected));
  // The length is at most that of the name, which leaves no room for the terminating zero, even
  // for a one-letter name.
  EXPECT_EQ(sockets.gethostname(tiny, n < 2 ? n : 2), -1);
  EXPECT_EQ(sockets.WSAGetLastError(), 10014);
}

}  // namespace

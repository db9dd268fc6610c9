/*
 * Runs linuxOption over a table of callers' level and name pairs, each with the Linux pair it must
 * become or a mark that it is unknown.
 */
#include "platform/linux/sockets/socket_options.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// One row of the table; the Linux pair counts only when known is true.
struct OptionCase {
  int32_t level, name;
  bool known;
  int linuxLevel, linuxName;
};

class OptionMapping : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionMapping, CallersNumbersBecomeLinuxOnes) {
  const auto& c = GetParam();
  const auto got = platform::linuxOption(c.level, c.name);
  ASSERT_EQ(got.known, c.known) << c.level << "/" << c.name;
  // A refused pair ends here, so the zeros in those rows are fillers and say nothing about what
  // linuxOption leaves in level and name.
  if (!c.known) return;
  EXPECT_EQ(got.level, c.linuxLevel);
  EXPECT_EQ(got.name, c.linuxName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionMapping,
    ::testing::Values(OptionCase{0xFFFF, 4, true, SOL_SOCKET, SO_REUSEADDR},
                      OptionCase{0, 4, true, IPPROTO_IP, IP_TTL},
                      OptionCase{0xFFFF, 8, true, SOL_SOCKET, SO_KEEPALIVE},
                      OptionCase{0xFFFF, 0x1002, true, SOL_SOCKET, SO_RCVBUF},
                      OptionCase{6, 1, true, IPPROTO_TCP, TCP_NODELAY},
                      // Linux's own numbers mean something else to the callers
                      OptionCase{SOL_SOCKET, SO_REUSEADDR, false, 0, 0},
                      OptionCase{0, 7, false, 0, 0},         // the older IP_TTL numbering
                      OptionCase{0xFFFF, 0x80, false, 0, 0}  // linger takes a record
                      ));

}  // namespace

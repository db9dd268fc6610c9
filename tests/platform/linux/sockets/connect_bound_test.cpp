// A connect to a host that never answers gives up after about 21 seconds,
// not Linux's two minutes.
#include <gtest/gtest.h>

#include "tests/platform/linux/layer_fixture.h"
#include "tests/platform/linux/private_net.h"
#include "tests/support/privilege.h"

namespace {

using namespace platform_test;

TEST(ConnectBound, ASilentPeerTimesOutWith10060) {
  std::string why;
  REQUIRE_LAB(enterPrivateNetwork(&why), why);
  platform::LinuxSockets layer;
  const auto s = layer.socket(2, 1, 6);
  ASSERT_NE(s, platform::INVALID_SOCKET);
  const auto to = inetAddr(kSilentHost, 79);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(layer.connect(s, &to, 16), platform::SOCKET_ERROR);
  const double waited = secondsSince(t0);
  EXPECT_EQ(layer.WSAGetLastError(), 10060);
  EXPECT_GE(waited, 20.0);
  EXPECT_LT(waited, 30.0);
  std::printf("connect gave up after %.3f s\n", waited);
  layer.closesocket(s);
}

}  // namespace

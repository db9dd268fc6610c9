// A helper answer that comes after its call gave up is not taken for the
// answer of a later call, and the echoes that do not wait for one.
#include <gtest/gtest.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/linux/icmp/icmp_helper_endpoint.h"

namespace {

using namespace platform;

TEST(HelperAnswers, ALateAnswerIsNotTakenForTheNextCallsOwn) {
  setenv("NETSONDE_ICMP_HELPER", NETSONDE_LATE_HELPER, 1);
  int err = 0;
  auto e = IcmpHelperEndpoint::open(&err);
  ASSERT_NE(e, nullptr) << "errno " << err;
  EXPECT_EQ(e->bind(0x0100007F), ETIMEDOUT) << "the first answer comes late";
  std::vector<uint8_t> echo(22, 0);
  echo[0] = 8;
  struct Step {
    const char* what;
    long expected;
    long got;
  };
  const Step steps[] = {
      {"connect", 0, e->connect(0x0100007F)},
      {"send", 22, static_cast<long>(e->send(echo.data(), echo.size()))},
      {"time to live", 0, e->setTtl(64) == 0 ? 0 : -1},
      {"sendto", 22, static_cast<long>(e->sendTo(echo.data(), echo.size(), 0x0100007F))},
  };
  for (const Step& s : steps) EXPECT_EQ(s.got, s.expected) << s.what;
}

}  // namespace

namespace {

// Echoes to the connected peer, or to a destination the helper took
// before, do not wait for the helper's result; a failure of one comes as
// the error of the next recv. An echo to a new destination still hears the
// helper's refusal from the send.
TEST(HelperAnswers, OnlyEchoesToANewDestinationWaitForTheResult) {
  setenv("NETSONDE_ICMP_HELPER", NETSONDE_LATE_HELPER, 1);
  int err = 0;
  auto e = IcmpHelperEndpoint::open(&err);
  ASSERT_NE(e, nullptr) << "errno " << err;
  std::vector<uint8_t> echo(22, 0);
  echo[0] = 8;
  uint8_t buf[128];
  ASSERT_EQ(e->sendTo(echo.data(), echo.size(), 0x010200C0), -EACCES) << "192.0.2.1, refused";
  EXPECT_EQ(e->recv(buf, sizeof buf), -EAGAIN) << "a refusal waited for leaves nothing behind";
  ASSERT_EQ(e->sendTo(echo.data(), echo.size(), 0x020200C0), 22) << "192.0.2.2, waited for";
  EXPECT_EQ(e->recv(buf, sizeof buf), -EAGAIN);

  struct Step {
    const char* what;
    std::function<ssize_t()> send;
  };
  const Step steps[] = {
      {"to the destination taken before",
       [&] { return e->sendTo(echo.data(), echo.size(), 0x020200C0); }},
      {"to the connected peer", [&] { return e->send(echo.data(), echo.size()); }},
      {"to the peer by its address",
       [&] { return e->sendTo(echo.data(), echo.size(), 0x030200C0); }},
  };
  ASSERT_EQ(e->connect(0x030200C0), 0);
  for (const Step& s : steps) {
    EXPECT_EQ(s.send(), 22) << s.what;
    pollfd p{e->pollFd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1) << s.what << ": the failure wakes the wait";
    EXPECT_EQ(e->recv(buf, sizeof buf), -ENETUNREACH) << s.what;
  }
}

}  // namespace

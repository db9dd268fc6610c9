// A helper answer that comes after its call gave up is not taken for the
// answer of a later call.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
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

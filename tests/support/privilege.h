// Tests that need root (raw sockets, private namespaces) skip without it,
// except under CI, where a missing lab is a failure.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform_test {

inline bool underCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace platform_test

#define REQUIRE_LAB(ok, why)                           \
  do {                                                 \
    if (!(ok)) {                                       \
      if (::platform_test::underCi()) FAIL() << (why); \
      GTEST_SKIP() << (why);                           \
    }                                                  \
  } while (0)

#define REQUIRE_ROOT() REQUIRE_LAB(::geteuid() == 0, "needs root (raw ICMP sockets)")

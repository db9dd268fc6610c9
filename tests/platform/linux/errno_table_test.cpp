#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>

#include "platform/linux/wsa_error.h"

namespace {

struct ErrnoCase {
  int err;
  int32_t wsa;
};

class ErrnoTable : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoTable, MapsToSocketsNumbering) {
  EXPECT_EQ(platform::wsaFromErrno(GetParam().err), GetParam().wsa) << GetParam().err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrnoTable,
                         ::testing::Values(ErrnoCase{0, 0}, ErrnoCase{ECONNREFUSED, 10061},
                                           ErrnoCase{ETIMEDOUT, 10060}, ErrnoCase{EACCES, 10013},
                                           ErrnoCase{EPERM, 10013}, ErrnoCase{EHOSTUNREACH, 10065},
                                           ErrnoCase{ENETUNREACH, 10051},
                                           ErrnoCase{EADDRINUSE, 10048},
                                           ErrnoCase{EADDRNOTAVAIL, 10049},
                                           ErrnoCase{EINVAL, 10022}, ErrnoCase{EPIPE, 10054},
                                           // no entry: still a failure, never success
                                           ErrnoCase{ENOENT, 10107}));

TEST(ResolverCodes, MapToHostErrors) {
  EXPECT_EQ(platform::wsaFromResolver(HOST_NOT_FOUND, false), 11001);
  EXPECT_EQ(platform::wsaFromResolver(TRY_AGAIN, false), 11002);
  EXPECT_EQ(platform::wsaFromResolver(NO_RECOVERY, false), 11003);
  EXPECT_EQ(platform::wsaFromResolver(NO_DATA, false), 11004);
  EXPECT_EQ(platform::wsaFromResolver(EAI_NONAME, true), 11001);
}

}  // namespace

/*
 * Pins the echo request's exact bytes, the checksum that protects them, and how the fixed-size
 * socket set fills and empties.
 */
#include "net/echo_request.h"

#include <gtest/gtest.h>

#include <vector>

#include "net/runs/socket_set.h"

namespace {

// Joins bytes low first, whatever the host's byte order: F7 FF becomes 0xFFF7. The request must
// hold at least 2 * count bytes.
std::vector<uint16_t> wordsOf(const net::EchoRequest& r, int count) {
  std::vector<uint16_t> w;
  for (int k = 0; k < count; ++k)
    w.push_back(static_cast<uint16_t>(r[2 * k] | (r[2 * k + 1] << 8)));
  return w;
}

TEST(EchoRequest, IsTheFixedTwentyTwoBytes) {
  net::EchoRequest expected{};
  expected[0] = 0x08;
  // The only other non-zero word is 0x0008; its complement 0xFFF7 is stored low byte first.
  expected[2] = 0xF7;
  expected[3] = 0xFF;
  EXPECT_EQ(net::BuildEchoRequest(8), expected);
  EXPECT_EQ(net::BuildEchoRequest(8), expected);  // no state between calls
}

TEST(EchoRequest, TypeIsNarrowedToOneByte) {
  const auto r = net::BuildEchoRequest(0x108);
  EXPECT_EQ(r[0], 0x08);
  // Comparing whole requests shows that the checksum, too, is taken over the narrowed type.
  EXPECT_EQ(r, net::BuildEchoRequest(8));
}

TEST(EchoRequest, VerifiesToZeroOverAllElevenWords) {
  const auto w = wordsOf(net::BuildEchoRequest(8), 11);
  // With the checksum in place the words add up to 0x0008 + 0xFFF7 = 0xFFFF, whose complement is
  // 0.
  EXPECT_EQ(net::IcmpChecksum(w.data(), 11), 0);
}

struct ChecksumCase {
  std::vector<uint16_t> words;
  int32_t sum;
};

class Checksum : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(Checksum, FoldsAndComplements) {
  const auto& c = GetParam();
  EXPECT_EQ(net::IcmpChecksum(c.words.data(), static_cast<int16_t>(c.words.size())), c.sum);
}

// Carries are folded back before complementing: the last case sums to 0x2DDF0, folds to 0xDDF2 and
// gives 0x220D. Results stay within 16 bits, so 0xFFFF must not come back as -1.
INSTANTIATE_TEST_SUITE_P(Cases, Checksum,
                         ::testing::Values(ChecksumCase{std::vector<uint16_t>(10, 0), 0xFFFF},
                                           ChecksumCase{{0x8000, 0x8000}, 0xFFFE},
                                           ChecksumCase{{0x0008}, 0xFFF7},
                                           ChecksumCase{{0xFFFF, 0xFFFF}, 0x0000},
                                           ChecksumCase{{0x0001, 0xF203, 0xF4F5, 0xF6F7}, 0x220D}));

TEST(SocketSet, AddAfterZeroPutsTheHandleFirst) {
  platform::SocketSet s{};
  s.count = 5;
  net::SetZero(s);
  EXPECT_EQ(s.count, 0);
  net::SetAdd(42, s);
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(s.countHigh, 0);
  EXPECT_EQ(s.handles[0], 42);
}

TEST(SocketSet, SixtyFifthHandleIsDropped) {
  platform::SocketSet s{};
  net::SetZero(s);
  for (int i = 0; i < 64; ++i) net::SetAdd(1000 + i, s);
  EXPECT_EQ(s.count, 64);
  net::SetAdd(7, s);
  EXPECT_EQ(s.count, 64);
  // The last slot still holds the 64th handle, so the extra one overwrote nothing.
  EXPECT_EQ(s.handles[63], 1063);
}

TEST(SocketSet, ZeroKeepsSlotsAndDuplicatesAreKept) {
  platform::SocketSet s{};
  net::SetAdd(9, s);
  net::SetAdd(9, s);
  EXPECT_EQ(s.count, 2);
  net::SetZero(s);
  // Zeroing resets the count and leaves old handles behind, so only slots below count are
  // meaningful.
  EXPECT_EQ(s.handles[0], 9);
}

}  // namespace

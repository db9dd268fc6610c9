/*
 * Checks net::errorText() from two sides. A table compares chosen codes with their exact texts,
 * leading blanks included, and a sweep over a range of codes counts those that have a text of
 * their own.
 */
#include <gtest/gtest.h>

#include "net/error_texts.h"

namespace {

struct Case {
  int32_t code;
  const char* text;
};

class ErrorTexts : public ::testing::TestWithParam<Case> {};

TEST_P(ErrorTexts, GivesTheTextOfItsCode) {
  EXPECT_EQ(net::errorText(GetParam().code), GetParam().text);
}

// A code without a text gives NO_ERROR, whether it is zero, negative or close to known ones: 10065
// has a text, 10066 and 10067 have none.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorTexts,
    ::testing::Values(Case{0, "NO_ERROR"}, Case{10066, "NO_ERROR"}, Case{10067, "NO_ERROR"},
                      Case{-1, "NO_ERROR"}, Case{-10060, "NO_ERROR"}, Case{10060, " Time Out"},
                      Case{10013, "WSEACCES"}, Case{10110, "WSA_E_NO_MORE"},
                      Case{10102, "WSAENOMORE"}, Case{10061, " Connection Refused"},
                      Case{10065, " UnReached Host"}, Case{10092, " Version Not Supported"},
                      Case{10042, " Option Not Available"}, Case{11001, "WSAHOST_NOT_FOUND"},
                      Case{11004, "WSANO_DATA"}, Case{10112, "WSAEREFUSED"}));

TEST(ErrorTextsTable, HoldsFiftySixCodesWithoutTrailingBlanks) {
  int known = 0;
  for (int32_t code = 10000; code < 11100; ++code) {
    const auto t = net::errorText(code);
    if (t == "NO_ERROR") continue;
    ++known;
    EXPECT_NE(t.back(), ' ') << code;
    EXPECT_EQ(t.find('\n'), std::string_view::npos) << code;
  }
  EXPECT_EQ(known, 56);
}

}  // namespace

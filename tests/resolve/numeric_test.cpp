/*
 * Runs a table of texts through net::readsAsNumber and compares each verdict with the expected
 * one.
 */
#include <gtest/gtest.h>

#include "net/host_resolution.h"

namespace {

// A point may lead or trail the digits, but blanks only surround them: " 12 " passes, "1 2" fails.
TEST(ReadsAsNumber, DecimalNumbersWithBlanksAndSign) {
  struct Case {
    const char* text;
    bool number;
  } cases[] = {
      {"192.", true},  {"10.0", true}, {"1234", true},  {".5", true},    {"5", true},
      {" 12 ", true},  {"+1.5", true}, {"-7", true},    {"  -.", false}, {"1.2.", false},
      {"abcd", false}, {"1.2", true},  {"12ab", false}, {"", false},     {"   ", false},
      {".", false},    {"+", false},   {"1 2", false},  {"1,5", false},  {"1e5", false},
      {"--1", false},  {"1-", false},  {"&H10", false}, {"0x1", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(net::readsAsNumber(c.text), c.number) << '"' << c.text << '"';
}

}  // namespace

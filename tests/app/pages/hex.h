// Bytes as lower-case hex pairs: how the scripted server reports the query
// it got, and how the tests spell the query they expect.
#pragma once

#include <cstdio>
#include <string>

inline std::string hex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

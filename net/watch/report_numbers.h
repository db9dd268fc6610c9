// Numbers as the reports write them: always with a point, whatever the
// user's locale (printf would take its comma, which splits a CSV field and
// breaks the JSON).
#pragma once

#include <charconv>
#include <string>

namespace net {

inline std::string fixedNumber(double v, int decimals) {
  char buf[384];  // the widest double in fixed form, with its decimals
  const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals).ptr;
  return std::string(buf, end);
}

// The shortest form that reads back as the same double.
inline std::string exactNumber(double v) {
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return std::string(buf, end);
}

}  // namespace net

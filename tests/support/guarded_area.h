// A reply area for the codecs' tests: what a codec writes beyond the length
// it was given shows as a changed guard byte.
#pragma once

#include <cstddef>
#include <cstring>

namespace test_support {

constexpr char kCanary = '\x5A';

struct GuardedArea {
  alignas(alignof(void*)) char bytes[2048];
  GuardedArea() { std::memset(bytes, kCanary, sizeof bytes); }
  bool untouchedFrom(size_t from) const {
    for (size_t i = from; i < sizeof bytes; ++i)
      if (bytes[i] != kCanary) return false;
    return true;
  }
};

}  // namespace test_support

// A whole IPv4 datagram as the helper's raw socket reads it: the structural
// check and the filter of what the helper forwards.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/wire/icmp_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that any read past the end is caught.
  std::vector<uint8_t> d(data, data + size);
  const size_t offset = platform::icmp::icmpOffset(d.data(), d.size());
  if (offset != 0 && (offset < 20 || offset + 8 > d.size())) __builtin_trap();
  if (platform::icmp::isForwardable(d.data(), d.size()) && offset == 0) __builtin_trap();
  return 0;
}

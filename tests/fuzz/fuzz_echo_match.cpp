// Every datagram the echo service reads is tested against its request: an
// echo reply, or an ICMP error whose quote may be cut anywhere.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/wire/echo_match.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  uint32_t destination;
  __builtin_memcpy(&destination, data, 4);
  const uint16_t identifier = static_cast<uint16_t>(data[4] << 8 | data[5]);
  const uint16_t sequence = static_cast<uint16_t>(data[6] << 8 | data[7]);
  // An exact-size copy, so that any read past the end is caught.
  std::vector<uint8_t> d(data + 8, data + size);
  const platform::EchoAnswer a =
      platform::matchEchoAnswer(d.data(), d.size(), destination, identifier, sequence);
  if (a.matched && a.data != nullptr &&
      (a.data < d.data() || a.data + a.dataSize > d.data() + d.size()))
    __builtin_trap();
  return 0;
}

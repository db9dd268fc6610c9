// One ordinary read of an unprivileged ICMP socket: control buffer and the
// ICMP message, into a whole datagram.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/wire/icmp_parse.h"

using namespace platform::icmp;

// The first three input bytes steer the run; what follows them is split into a control buffer and
// a message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // The length is capped at what is left: with size 10 and data[0] 200, controlLen is 7 and the
  // message is empty.
  const size_t controlLen = data[0] < size - 3 ? data[0] : size - 3;
  const size_t cap = static_cast<size_t>(data[1]) * 4;
  const bool withIdentifier = data[2] & 1;
  data += 3;
  size -= 3;
  std::vector<uint8_t> control(data, data + controlLen);
  std::vector<uint8_t> message(data + controlLen, data + size);
  const ControlInfo info = parseControl(control.data(), control.size());
  std::vector<uint8_t> out(cap);
  const size_t n = datagramFromMessage(
      message.data(), message.size(), 0x0100000A, info.localAddr.value_or(0), info.ttl.value_or(64),
      withIdentifier ? std::optional<uint16_t>(0) : std::nullopt, out.data(), out.size());
  if (n > out.size()) __builtin_trap();
  // A result of 0 means nothing was built; otherwise the ICMP part must start right after a
  // 20-byte header.
  if (n > 0 && icmpOffset(out.data(), n) != 20) __builtin_trap();
  return 0;
}

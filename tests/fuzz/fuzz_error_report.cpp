// One read of an unprivileged ICMP socket's error queue: the control buffer
// (first part of the input) and the quoted message (the rest), into the
// ICMP error datagram a raw socket would have received.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/wire/icmp_parse.h"

using namespace platform::icmp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t controlLen = data[0] < size - 3 ? data[0] : size - 3;
  const size_t cap = data[1];
  const bool withIdentifier = data[2] & 1;
  data += 3;
  size -= 3;
  std::vector<uint8_t> control(data, data + controlLen);
  std::vector<uint8_t> quoted(data + controlLen, data + size);

  ErrorReport r;
  r.control = parseControl(control.data(), control.size());
  r.originalDestination = 0x0100000A;
  r.localAddr = 0x0200000A;
  r.quoted = quoted.data();
  r.quotedLen = quoted.size();
  r.originalLength = quoted.size() > 8 ? quoted.size() - 4 : 0;
  if (withIdentifier) r.identifier = 0x1234;
  std::vector<uint8_t> out(cap);
  const size_t n = datagramFromErrorReport(r, out.data(), out.size());
  if (n > out.size()) __builtin_trap();
  if (n > 0 && icmpOffset(out.data(), n) != 20) __builtin_trap();
  if (n > 0 && internetChecksum(out.data() + 20, n - 20) != 0) __builtin_trap();
  return 0;
}

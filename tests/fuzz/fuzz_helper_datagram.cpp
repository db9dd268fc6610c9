// A record the GUI reads from the helper's data channel.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/wire/icmp_helper_protocol.h"
#include "platform/wire/icmp_parse.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> record(data, data + size);
  const auto m = helper::validateDatagram(record.data(), record.size());
  if (m && icmp::icmpOffset(m->payload, m->payloadLen) == 0) __builtin_trap();
  return 0;
}

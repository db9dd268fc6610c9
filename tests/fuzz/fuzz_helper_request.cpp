// A record the helper reads from its control channel: what it lets through
// must be a request it may carry out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/wire/icmp_helper_protocol.h"

using namespace platform::helper;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> record(data, data + size);
  const auto m = validateRequest(record.data(), record.size());
  if (!m) return 0;
  if (m->payloadLen + kHeaderSize != size) __builtin_trap();
  switch (m->kind) {
    case kBind:
    case kConnect:
      if (m->payloadLen != 0) __builtin_trap();
      break;
    case kSetTtl:
      if (m->argument < 1 || m->argument > 255) __builtin_trap();
      break;
    case kSend:
    case kSendTo:
      if (m->payloadLen < 8 || m->payloadLen > kMaxEchoMessage) __builtin_trap();
      if (m->payload[0] != 8 || m->payload[1] != 0) __builtin_trap();
      break;
    default:
      __builtin_trap();
  }
  return 0;
}

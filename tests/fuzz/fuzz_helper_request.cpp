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
  if (m->payloadLen + kHeaderSize != size || m->endpoint == 0) __builtin_trap();
  switch (m->kind) {
    case kOpen:
      if (m->payloadLen != 0 || m->argument != 0) __builtin_trap();
      break;
    case kBind:
    case kConnect:
      if (m->payloadLen != 0) __builtin_trap();
      break;
    case kEcho: {
      const EchoOrder o = echoOrder(*m);
      if (o.dataLen > kMaxEchoData || o.dataLen + kEchoPrefix != m->payloadLen) __builtin_trap();
      if (o.dataLen > 0 && o.data != m->payload + kEchoPrefix) __builtin_trap();
      break;
    }
    default:
      __builtin_trap();
  }
  return 0;
}

// A record the helper reads from its control channel: what it lets through
// must be a request of either family that it may carry out, and be the very
// record the protocol's encoder writes for that message.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/wire/icmp_helper_protocol.h"

using namespace platform::helper;

namespace {

// The echo order inside a validated kEcho or kEcho6 payload, after `skip`
// bytes of destination.
void checkEcho(const Message& m, size_t skip) {
  const EchoOrder o = echoOrder(m);
  if (o.dataLen > kMaxEchoData || skip + kEchoPrefix + o.dataLen != m.payloadLen) __builtin_trap();
  const uint8_t flags = m.payload[skip + 1];
  if (flags != 0 && flags != kResultOnData) __builtin_trap();
  if (o.resultOnData != (flags == kResultOnData)) __builtin_trap();
  if (o.dataLen > 0 && o.data != m.payload + skip + kEchoPrefix) __builtin_trap();
  if (o.dataLen == 0 && o.data != nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> record(data, data + size);
  const auto m = validateRequest(record.data(), record.size());
  if (!m) return 0;
  if (m->payloadLen + kHeaderSize != size || m->endpoint == 0) __builtin_trap();
  if (m->payloadLen > 0 && m->payload != record.data() + kHeaderSize) __builtin_trap();
  switch (m->kind) {
    case kOpen:
      if (m->payloadLen != 0 || (m->argument != 0 && m->argument != AF_INET6)) __builtin_trap();
      break;
    case kBind:
    case kConnect:
      // IPv4: the address in the argument; IPv6: in the payload.
      if (m->payloadLen != 0 && (m->payloadLen != kAddress6Size || m->argument != 0))
        __builtin_trap();
      break;
    case kEcho:
      checkEcho(*m, 0);
      break;
    case kEcho6:
      if (m->argument != 0) __builtin_trap();
      checkEcho(*m, kAddress6Size);
      break;
    default:
      __builtin_trap();
  }
  std::vector<uint8_t> again(kMaxRecord);
  if (encode(*m, again.data(), again.size()) != size ||
      std::memcmp(again.data(), record.data(), size) != 0)
    __builtin_trap();
  return 0;
}

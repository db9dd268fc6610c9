// A record the GUI reads from the helper's data channel: what it lets
// through must be a datagram of either family whose form the layer above
// may rely on, or the failure of an echo: an errno, nothing more.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/wire/icmp_helper_protocol.h"
#include "platform/wire/icmp_parse.h"
#include "platform/wire/icmp_parse_v6.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> record(data, data + size);
  const auto m = helper::validateDatagram(record.data(), record.size());
  if (!m) return 0;
  if (m->payloadLen + helper::kHeaderSize != size) __builtin_trap();
  switch (m->kind) {
    case helper::kResult: {
      int32_t error;
      std::memcpy(&error, &m->argument, 4);
      if (m->payloadLen != 0 || error >= 0 || error < -4095) __builtin_trap();
      break;
    }
    case helper::kDatagram:
      if (icmp::icmpOffset(m->payload, m->payloadLen) == 0) __builtin_trap();
      break;
    case helper::kDatagram6: {
      // The sender's address, then a message that is an echo reply or an
      // error quoting an echo request.
      if (m->payloadLen < helper::kAddress6Size + icmp6::kHeaderSize) __builtin_trap();
      const uint8_t* message = m->payload + helper::kAddress6Size;
      const size_t len = m->payloadLen - helper::kAddress6Size;
      if (!icmp6::isForwardable(message, len)) __builtin_trap();
      const icmp6::QuotedEcho q = icmp6::quotedEcho(message, len);
      if (message[0] != icmp6::kEchoReply && q.offset + icmp6::kHeaderSize > len) __builtin_trap();
      break;
    }
    default:
      __builtin_trap();
  }
  return 0;
}

#include "platform/wire/icmp_helper_protocol.h"

#include <cstring>

#include "platform/wire/icmp_parse.h"

namespace platform::helper {

size_t encode(uint8_t kind, uint32_t argument, const uint8_t* payload, size_t payloadLen,
              uint8_t* out, size_t cap) {
  if (out == nullptr || payloadLen > 0xFFFF || cap < kHeaderSize) return 0;
  if (payloadLen > cap - kHeaderSize) return 0;
  if (payloadLen > 0 && payload == nullptr) return 0;
  out[0] = kVersion;
  out[1] = kind;
  out[2] = static_cast<uint8_t>(payloadLen >> 8);
  out[3] = static_cast<uint8_t>(payloadLen & 0xFF);
  std::memcpy(out + 4, &argument, 4);
  if (payloadLen > 0) std::memcpy(out + kHeaderSize, payload, payloadLen);
  return kHeaderSize + payloadLen;
}

std::optional<Message> decode(const uint8_t* record, size_t len) {
  if (record == nullptr || len < kHeaderSize) return std::nullopt;
  if (record[0] != kVersion) return std::nullopt;
  const size_t payloadLen = static_cast<size_t>(record[2]) << 8 | record[3];
  if (payloadLen != len - kHeaderSize) return std::nullopt;
  Message m;
  m.kind = record[1];
  std::memcpy(&m.argument, record + 4, 4);
  m.payload = payloadLen > 0 ? record + kHeaderSize : nullptr;
  m.payloadLen = payloadLen;
  return m;
}

namespace {

bool isEchoRequest(const Message& m) {
  if (m.payloadLen < icmp::kIcmpHeaderSize || m.payloadLen > kMaxEchoMessage) return false;
  return m.payload[0] == icmp::kEchoRequest && m.payload[1] == 0;
}

}  // namespace

std::optional<Message> validateRequest(const uint8_t* record, size_t len) {
  const auto m = decode(record, len);
  if (!m) return std::nullopt;
  switch (m->kind) {
    case kBind:
    case kConnect:
      if (m->payloadLen != 0) return std::nullopt;
      return m;
    case kSetTtl:
      if (m->payloadLen != 0 || m->argument < 1 || m->argument > 255) return std::nullopt;
      return m;
    case kSend:
      if (m->argument != 0 || !isEchoRequest(*m)) return std::nullopt;
      return m;
    case kSendTo:
      if (!isEchoRequest(*m)) return std::nullopt;
      return m;
    default:
      return std::nullopt;
  }
}

std::optional<Message> validateDatagram(const uint8_t* record, size_t len) {
  const auto m = decode(record, len);
  if (!m || m->kind != kDatagram) return std::nullopt;
  if (icmp::icmpOffset(m->payload, m->payloadLen) == 0) return std::nullopt;
  return m;
}

}  // namespace platform::helper

#include "platform/wire/icmp_helper_protocol.h"

#include <arpa/inet.h>

#include <cstring>

#include "platform/wire/icmp_parse.h"

namespace platform::helper {

namespace {

using icmp::loadBe16;
using icmp::storeBe16;

}  // namespace

size_t encode(const Message& m, uint8_t* out, size_t cap) {
  if (out == nullptr || m.payloadLen > 0xFFFF || cap < kHeaderSize) return 0;
  if (m.payloadLen > cap - kHeaderSize) return 0;
  if (m.payloadLen > 0 && m.payload == nullptr) return 0;
  out[0] = kVersion;
  out[1] = m.kind;
  storeBe16(out + 2, static_cast<uint16_t>(m.payloadLen));
  storeBe16(out + 4, m.endpoint);
  storeBe16(out + 6, m.tag);
  std::memcpy(out + 8, &m.argument, 4);
  if (m.payloadLen > 0) std::memcpy(out + kHeaderSize, m.payload, m.payloadLen);
  return kHeaderSize + m.payloadLen;
}

std::optional<Message> decode(const uint8_t* record, size_t len) {
  if (record == nullptr || len < kHeaderSize) return std::nullopt;
  if (record[0] != kVersion) return std::nullopt;
  const size_t payloadLen = loadBe16(record + 2);
  if (payloadLen != len - kHeaderSize) return std::nullopt;
  Message m;
  m.kind = record[1];
  m.endpoint = loadBe16(record + 4);
  m.tag = loadBe16(record + 6);
  std::memcpy(&m.argument, record + 8, 4);
  m.payload = payloadLen > 0 ? record + kHeaderSize : nullptr;
  m.payloadLen = payloadLen;
  return m;
}

std::optional<Message> validateRequest(const uint8_t* record, size_t len) {
  const auto m = decode(record, len);
  if (!m || m->endpoint == 0) return std::nullopt;
  switch (m->kind) {
    case kOpen:
      if (m->payloadLen != 0 || m->argument != 0) return std::nullopt;
      return m;
    case kBind:
    case kConnect:
      if (m->payloadLen != 0) return std::nullopt;
      return m;
    case kEcho:
      if (m->payloadLen < kEchoPrefix || m->payloadLen > kEchoPrefix + kMaxEchoData)
        return std::nullopt;
      if (m->payload[1] != 0) return std::nullopt;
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

EchoOrder echoOrder(const Message& echo) {
  EchoOrder o;
  if (echo.kind != kEcho || echo.payloadLen < kEchoPrefix) return o;
  o.ttl = echo.payload[0];
  o.identifier = loadBe16(echo.payload + 2);
  o.sequence = loadBe16(echo.payload + 4);
  o.dataLen = echo.payloadLen - kEchoPrefix;
  o.data = o.dataLen > 0 ? echo.payload + kEchoPrefix : nullptr;
  return o;
}

bool isRefusedDestination(uint32_t address, const uint32_t* broadcasts, size_t count) {
  const uint32_t host = ntohl(address);
  const uint32_t top = host >> 24;
  if (top == 0) return true;    // "this network", 0.0.0.0 among it
  if (top >= 224) return true;  // multicast, reserved, 255.255.255.255
  for (size_t i = 0; i < count; ++i)
    if (broadcasts[i] == address) return true;
  return false;
}

}  // namespace platform::helper

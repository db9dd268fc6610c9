/*
 * Turns messages into records and back, and decides which records each end of the channel accepts.
 * Both validators go through decode() first, so their checks by kind can rely on a payload length
 * that matches the record. A decoded message, and the echo order taken from it, point into the
 * record's buffer and copy no payload, so that buffer must outlive them. Two further checks tell
 * which destinations are refused.
 */
#include "platform/wire/icmp_helper_protocol.h"

#include <arpa/inet.h>

#include <cstring>

#include "platform/wire/icmp_parse.h"
#include "platform/wire/icmp_parse_v6.h"

namespace platform::helper {

namespace {

using icmp::loadBe16;
using icmp::storeBe16;

// The largest errno Linux has; anything beyond is no error of a call.
constexpr int32_t kLargestErrno = 4095;

}  // namespace

size_t encode(const Message& m, uint8_t* out, size_t cap) {
  if (out == nullptr || m.payloadLen > 0xFFFF || cap < kHeaderSize) return 0;
  // Comes after the check that `cap` holds a header, or the subtraction would wrap and let a long
  // payload through.
  if (m.payloadLen > cap - kHeaderSize) return 0;
  if (m.payloadLen > 0 && m.payload == nullptr) return 0;
  out[0] = kVersion;
  out[1] = m.kind;
  storeBe16(out + 2, static_cast<uint16_t>(m.payloadLen));
  storeBe16(out + 4, m.endpoint);
  storeBe16(out + 6, m.tag);
  // Copied as it lies in memory, without a byte swap, so a network-order address and a host-order
  // integer both arrive unchanged.
  std::memcpy(out + 8, &m.argument, 4);
  if (m.payloadLen > 0) std::memcpy(out + kHeaderSize, m.payload, m.payloadLen);
  return kHeaderSize + m.payloadLen;
}

std::optional<Message> decode(const uint8_t* record, size_t len) {
  if (record == nullptr || len < kHeaderSize) return std::nullopt;
  if (record[0] != kVersion) return std::nullopt;
  const size_t payloadLen = loadBe16(record + 2);
  // Must match exactly: trailing bytes are refused as well as a cut record. A bare 12-byte record
  // passes with length 0 and a null payload.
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
      if (m->payloadLen != 0 || (m->argument != 0 && m->argument != AF_INET6)) return std::nullopt;
      return m;
    case kBind:
    case kConnect:
      // The IPv6 form. An address that comes with a nonzero argument falls through to the next
      // check and is refused there for its payload; whether the form suits the endpoint's family
      // is not decided here.
      if (m->payloadLen == kAddress6Size && m->argument == 0) return m;
      if (m->payloadLen != 0) return std::nullopt;
      return m;
    case kEcho:
      // Accepts 6 to 70 bytes. The lower bound also makes the read of the flags byte below valid.
      if (m->payloadLen < kEchoPrefix || m->payloadLen > kEchoPrefix + kMaxEchoData)
        return std::nullopt;
      if (m->payload[1] != 0 && m->payload[1] != kResultOnData) return std::nullopt;
      return m;
    case kEcho6:
      // The same bounds moved up by the 20-byte address, 26 to 90 bytes, with the flags now at
      // payload byte 21.
      if (m->argument != 0 || m->payloadLen < kAddress6Size + kEchoPrefix ||
          m->payloadLen > kAddress6Size + kEchoPrefix + kMaxEchoData)
        return std::nullopt;
      if (m->payload[kAddress6Size + 1] != 0 && m->payload[kAddress6Size + 1] != kResultOnData)
        return std::nullopt;
      return m;
    default:
      return std::nullopt;
  }
}

std::optional<Message> validateDatagram(const uint8_t* record, size_t len) {
  const auto m = decode(record, len);
  if (!m) return std::nullopt;
  if (m->kind == kResult) {
    int32_t error;
    // Reads the unsigned argument as signed: 0xFFFFFFF3 is -13, an errno of 13. Zero and positive
    // values are refused, as is anything below -4095.
    std::memcpy(&error, &m->argument, 4);
    if (m->payloadLen != 0 || error >= 0 || error < -kLargestErrno) return std::nullopt;
    return m;
  }
  if (m->kind == kDatagram) {
    if (icmp::icmpOffset(m->payload, m->payloadLen) == 0) return std::nullopt;
    return m;
  }
  // Refuses every remaining kind but kDatagram6, and a payload too short for the sender's address,
  // so the subtraction below cannot wrap.
  if (m->kind != kDatagram6 || m->payloadLen < kAddress6Size) return std::nullopt;
  if (!icmp6::isForwardable(m->payload + kAddress6Size, m->payloadLen - kAddress6Size))
    return std::nullopt;
  return m;
}

void writeAddress6(const Address6& a, uint8_t* out) {
  std::memcpy(out, a.bytes, 16);
  std::memcpy(out + 16, &a.zone, 4);
}

Address6 readAddress6(const uint8_t* in) {
  Address6 a;
  std::memcpy(a.bytes, in, 16);
  std::memcpy(&a.zone, in + 16, 4);
  return a;
}

EchoOrder echoOrder(const Message& echo) {
  EchoOrder o;
  const size_t skip = echo.kind == kEcho6 ? kAddress6Size : 0;
  // Another kind or a short payload yields the default order, with null data and length 0, which
  // looks like an echo without data; validate the message first to tell them apart.
  if ((echo.kind != kEcho && echo.kind != kEcho6) || echo.payloadLen < skip + kEchoPrefix) return o;
  const uint8_t* p = echo.payload + skip;
  o.ttl = p[0];
  o.resultOnData = p[1] == kResultOnData;
  o.identifier = loadBe16(p + 2);
  o.sequence = loadBe16(p + 4);
  o.dataLen = echo.payloadLen - skip - kEchoPrefix;
  o.data = o.dataLen > 0 ? p + kEchoPrefix : nullptr;
  return o;
}

bool isRefusedDestination(uint32_t address, const uint32_t* broadcasts, size_t count) {
  // The range checks need the first octet on top, hence host order; the broadcast list is compared
  // with `address` as given, both in network order.
  const uint32_t host = ntohl(address);
  const uint32_t top = host >> 24;
  if (top == 0) return true;    // "this network", 0.0.0.0 among it
  if (top >= 224) return true;  // multicast, reserved, 255.255.255.255
  for (size_t i = 0; i < count; ++i)
    if (broadcasts[i] == address) return true;
  return false;
}

bool isRefusedDestination6(const uint8_t* address) {
  static const uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (address[0] == 0xFF) return true;  // multicast
  if (std::memcmp(address, kMappedPrefix, 12) == 0) return true;
  // Any nonzero byte ends the loop with an acceptance, so only :: reaches the last return;
  // loopback ::1 is let through at its final byte.
  for (int i = 0; i < 16; ++i)
    if (address[i] != 0) return false;
  return true;  // unspecified
}

}  // namespace platform::helper

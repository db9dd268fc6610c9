/*
 * The IPv6 counterpart of the datagram builders, producing ICMPv6 messages without an outer IP
 * header. messageFromErrorReport rebuilds an error around the quoted message and messageFromReply
 * copies a reply, each able to restore the caller's identifier. quotedEcho finds the echo request
 * inside an error, and isForwardable builds its verdict on that. Checksums also cover a
 * pseudo-header with both addresses, so the error builder needs them although it emits no outer
 * header.
 */
#include "platform/wire/icmp_parse_v6.h"

#include <time.h>
// After time.h: the header uses struct timespec without including it.
#include <linux/errqueue.h>

#include <cstring>

namespace platform::icmp6 {
namespace {

using icmp::loadBe16;
using icmp::storeBe16;

// Continues a running sum without folding it. An odd last byte is padded with zero, so only the
// final piece of a chained sum may have odd length.
uint32_t sumWords(const uint8_t* data, size_t len, uint32_t sum) {
  size_t i = 0;
  for (; i + 1 < len; i += 2) sum += loadBe16(data + i);
  if (i < len) sum += static_cast<uint32_t>(data[i]) << 8;
  return sum;
}

uint16_t fold(uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(sum);
}

}  // namespace

bool isErrorType(uint8_t type) {
  return type == kDestinationUnreachable || type == kPacketTooBig || type == kTimeExceeded ||
         type == kParameterProblem;
}

void writeIpv6Header(uint8_t* out, size_t payloadLength, uint8_t hopLimit, const Address& source,
                     const Address& destination) {
  std::memset(out, 0, kIpv6HeaderSize);
  out[0] = 0x60;
  storeBe16(out + 4, static_cast<uint16_t>(payloadLength > 0xFFFF ? 0xFFFF : payloadLength));
  out[6] = kNextHeaderIcmpv6;
  out[7] = hopLimit;
  std::memcpy(out + 8, source.data(), 16);
  std::memcpy(out + 24, destination.data(), 16);
}

uint16_t checksum(const Address& source, const Address& destination, const uint8_t* message,
                  size_t len) {
  uint32_t sum = sumWords(source.data(), 16, 0);
  sum = sumWords(destination.data(), 16, sum);
  // The pseudo-header length is 32 bits wide and enters as two 16-bit words.
  sum += static_cast<uint32_t>(len >> 16) + static_cast<uint32_t>(len & 0xFFFF);
  sum += kNextHeaderIcmpv6;
  // Folding first leaves almost the whole 32-bit range for the message words.
  sum = sumWords(message, len, fold(sum));
  return static_cast<uint16_t>(~fold(sum));
}

// Offset 0 means no quoted echo request, since a real one lies behind two headers. The length test
// covers all three headers, so the reads below need no further checks.
QuotedEcho quotedEcho(const uint8_t* message, size_t len) {
  QuotedEcho q;
  if (message == nullptr || len < kHeaderSize + kIpv6HeaderSize + kHeaderSize) return q;
  if (!isErrorType(message[0])) return q;
  const uint8_t* ip = message + kHeaderSize;
  // The ICMPv6 header must follow the quoted IPv6 header directly; a quote with extension headers
  // is not matched.
  if ((ip[0] >> 4) != 6 || ip[6] != kNextHeaderIcmpv6) return q;
  const size_t at = kHeaderSize + kIpv6HeaderSize;
  if (message[at] != kEchoRequest) return q;
  q.offset = at;
  std::memcpy(q.destination.data(), ip + 24, 16);
  return q;
}

bool isForwardable(const uint8_t* message, size_t len) {
  if (message == nullptr || len < kHeaderSize) return false;
  if (message[0] == kEchoReply) return message[1] == 0;
  return quotedEcho(message, len).offset != 0;
}

size_t messageFromErrorReport(const ErrorReport& report, uint8_t* out, size_t cap) {
  const icmp::ControlInfo& c = report.control;
  if (!c.hasError || c.origin != SO_EE_ORIGIN_ICMP6 || !c.offender6) return 0;
  if (!isErrorType(c.type)) return 0;
  if (report.quoted == nullptr || report.quotedLen < kHeaderSize) return 0;
  // Leaves space for an outer IPv6 header too, so the complete error packet would stay within
  // kMinimumMtu.
  const size_t room = kMinimumMtu - kIpv6HeaderSize - kHeaderSize - kIpv6HeaderSize;
  const size_t quoted = report.quotedLen < room ? report.quotedLen : room;
  const size_t total = kHeaderSize + kIpv6HeaderSize + quoted;
  if (out == nullptr || cap < total) return 0;

  std::memset(out, 0, kHeaderSize);
  out[0] = c.type;
  out[1] = c.code;
  // These two types use the whole 32-bit field, the MTU or the pointer, in big-endian order; for
  // the others it stays zero.
  if (c.type == kPacketTooBig || c.type == kParameterProblem) {
    const uint32_t v = c.info;
    out[4] = static_cast<uint8_t>(v >> 24);
    out[5] = static_cast<uint8_t>(v >> 16);
    out[6] = static_cast<uint8_t>(v >> 8);
    out[7] = static_cast<uint8_t>(v);
  }
  const uint8_t quotedHops = c.type == kTimeExceeded && c.code == 0 ? 1 : 64;
  // Given the uncut length, so the quoted header still describes the full message when the quote
  // is shortened.
  writeIpv6Header(out + kHeaderSize, report.quotedLen, quotedHops, report.localAddr,
                  report.originalDestination);
  uint8_t* ours = out + kHeaderSize + kIpv6HeaderSize;
  std::memcpy(ours, report.quoted, quoted);
  if (report.identifier && ours[0] == kEchoRequest) storeBe16(ours + 4, *report.identifier);
  // Runs last because it covers the quote and the restored identifier, with its own field still
  // zero.
  storeBe16(out + 2, checksum(*c.offender6, report.localAddr, out, total));
  return total;
}

size_t messageFromReply(const uint8_t* message, size_t len, std::optional<uint16_t> identifier,
                        uint8_t* out, size_t cap) {
  if (message == nullptr || out == nullptr || len < kHeaderSize || cap < kHeaderSize) return 0;
  const size_t kept = len < cap ? len : cap;
  std::memcpy(out, message, kept);
  if (identifier && out[0] == kEchoReply) {
    // Adjusting from the old identifier works without the addresses of the pseudo-header, and also
    // when the copy was cut.
    const uint16_t current = loadBe16(out + 4);
    storeBe16(out + 4, *identifier);
    icmp::adjustChecksum(out + 2, current, *identifier);
  }
  return kept;
}

}  // namespace platform::icmp6

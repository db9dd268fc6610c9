/*
 * Builds ICMP echo requests and decides whether a received packet answers a particular one. A
 * reply is compared by sender, identifier and sequence, an error by the same fields of the request
 * it quotes, and an error's type and code then become a status of the echo service. No state is
 * kept between calls, and the data pointer of a match leads into the caller's packet, so it lasts
 * only as long as that packet.
 */
#include "platform/wire/echo_match.h"

#include <cstring>

#include "platform/types.h"
#include "platform/wire/icmp_parse.h"
#include "platform/wire/icmp_parse_v6.h"

namespace platform {
namespace {

using icmp::kDestinationUnreachable;
using icmp::kEchoReply;
using icmp::kEchoRequest;
using icmp::kTimeExceeded;
constexpr uint8_t kParameterProblem = 12;

using icmp::loadBe16;

// Copies the bytes without swapping them, so the value compares directly with an address in
// network order, and the pointer needs no alignment.
uint32_t raw32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

std::vector<uint8_t> buildEcho(uint16_t identifier, uint16_t sequence, const uint8_t* data,
                               size_t size) {
  // The zero fill matters: the code stays 0, the checksum field is 0 while the sum is taken, and a
  // null `data` with a size sends zeros.
  std::vector<uint8_t> m(8 + size, 0);
  m[0] = kEchoRequest;
  m[4] = static_cast<uint8_t>(identifier >> 8);
  m[5] = static_cast<uint8_t>(identifier);
  m[6] = static_cast<uint8_t>(sequence >> 8);
  m[7] = static_cast<uint8_t>(sequence);
  if (size > 0 && data != nullptr) std::memcpy(m.data() + 8, data, size);
  const uint16_t sum = icmp::internetChecksum(m.data(), m.size());
  m[2] = static_cast<uint8_t>(sum >> 8);
  m[3] = static_cast<uint8_t>(sum);
  return m;
}

// Types other than time exceeded and parameter problem are read as destination unreachable, so
// type 3 with code 3 gives 11005. Codes not listed count as host unreachable.
uint32_t statusOfError(uint8_t type, uint8_t code) {
  if (type == kTimeExceeded) return code == 1 ? IP_TTL_EXPIRED_REASSEM_ : IP_TTL_EXPIRED_TRANSIT_;
  if (type == kParameterProblem) return IP_PARAM_PROBLEM_;
  switch (code) {
    case 0:
    case 6:
    case 9:
    case 11:
      return IP_DEST_NET_UNREACHABLE_;
    case 2:
      return IP_DEST_PROT_UNREACHABLE_;
    case 3:
      return IP_DEST_PORT_UNREACHABLE_;
    case 4:
      return IP_PACKET_TOO_BIG_;
    case 5:
      return IP_BAD_ROUTE_;
    default:
      return IP_DEST_HOST_UNREACHABLE_;  // host, and administratively prohibited
  }
}

EchoAnswer matchEchoAnswer(const uint8_t* datagram, size_t len, uint32_t destination,
                           uint16_t identifier, uint16_t sequence) {
  EchoAnswer a;
  const size_t ihl = icmp::icmpOffset(datagram, len);
  // Offset 0 means no usable ICMP message. The code below relies on at least 8 bytes following any
  // other offset: the sizes are unsigned, and icmpLen - 8 would wrap.
  if (ihl == 0) return a;
  const uint8_t* icmp = datagram + ihl;
  const size_t icmpLen = len - ihl;
  const uint32_t from = raw32(datagram + 12);

  if (icmp[0] == kEchoReply) {
    if (from != destination || loadBe16(icmp + 4) != identifier || loadBe16(icmp + 6) != sequence)
      return a;
    a.matched = true;
    a.status = IP_SUCCESS_;
    a.data = icmp + 8;
    a.dataSize = icmpLen - 8;
  } else if (icmp[0] == kDestinationUnreachable || icmp[0] == kTimeExceeded ||
             icmp[0] == kParameterProblem) {
    // The quote: our IP header and the first 8 bytes of our request.
    const uint8_t* quote = icmp + 8;
    const size_t quoteLen = icmpLen - 8;
    const size_t qihl = icmp::icmpOffset(quote, quoteLen);
    if (qihl == 0) return a;
    const uint8_t* ours = quote + qihl;
    // Byte 16 of the quoted IP header is the destination we sent to. The error's own sender is not
    // compared, since a router on the way may report it; it is only returned in `from`.
    if (raw32(quote + 16) != destination || ours[0] != kEchoRequest ||
        loadBe16(ours + 4) != identifier || loadBe16(ours + 6) != sequence)
      return a;
    a.matched = true;
    a.status = statusOfError(icmp[0], icmp[1]);
  } else {
    return a;
  }
  a.from = from;
  a.ttl = datagram[8];
  a.tos = datagram[1];
  return a;
}

// ICMPv6 numbers its codes differently, hence the separate table: a closed port is code 4 here but
// code 3 in IPv4.
uint32_t statusOfError6(uint8_t type, uint8_t code) {
  switch (type) {
    case icmp6::kTimeExceeded:
      return code == 1 ? IP_TTL_EXPIRED_REASSEM_ : IP_TTL_EXPIRED_TRANSIT_;
    case icmp6::kPacketTooBig:
      return IP_PACKET_TOO_BIG_;
    case icmp6::kParameterProblem:
      return IP_PARAM_PROBLEM_;
    default:
      break;
  }
  switch (code) {
    case 0:  // no route
    case 2:  // beyond the scope of the source address
    case 6:  // reject route
      return IP_DEST_NET_UNREACHABLE_;
    case 4:
      return IP_DEST_PORT_UNREACHABLE_;
    default:
      return IP_DEST_HOST_UNREACHABLE_;  // address, and administratively prohibited
  }
}

EchoAnswer matchEcho6Answer(const uint8_t* message, size_t len, const uint8_t* source,
                            const uint8_t* destination, uint16_t identifier, uint16_t sequence) {
  EchoAnswer a;
  if (message == nullptr || source == nullptr || destination == nullptr) return a;
  if (len < icmp6::kHeaderSize) return a;
  if (message[0] == icmp6::kEchoReply) {
    if (message[1] != 0 || std::memcmp(source, destination, 16) != 0) return a;
    if (loadBe16(message + 4) != identifier || loadBe16(message + 6) != sequence) return a;
    a.matched = true;
    a.status = IP_SUCCESS_;
    a.data = message + icmp6::kHeaderSize;
    a.dataSize = len - icmp6::kHeaderSize;
    return a;
  }
  const icmp6::QuotedEcho q = icmp6::quotedEcho(message, len);
  // The quoted request header must be there in full before its identifier at byte 4 and sequence
  // at byte 6 are read.
  if (q.offset == 0 || len - q.offset < icmp6::kHeaderSize) return a;
  const uint8_t* ours = message + q.offset;
  if (std::memcmp(q.destination.data(), destination, 16) != 0) return a;
  if (loadBe16(ours + 4) != identifier || loadBe16(ours + 6) != sequence) return a;
  a.matched = true;
  a.status = statusOfError6(message[0], message[1]);
  return a;
}

}  // namespace platform

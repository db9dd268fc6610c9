/*
 * Rebuilds complete IPv4 ICMP datagrams from the pieces a socket without raw access delivers, and
 * checks the form of finished ones. Ancillary data goes through parseControl into a ControlInfo,
 * which datagramFromErrorReport combines with the quoted message; replies take the shorter path
 * through datagramFromMessage. Both builders write the IP header with writeIpHeader and can put
 * the caller's identifier back. The functions share no state, and failure is reported as length or
 * offset 0.
 */
#include "platform/wire/icmp_parse.h"

#include <time.h>
// After time.h: the header uses struct timespec without including it.
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace platform::icmp {

uint16_t loadBe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

void storeBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v & 0xFF);
}

// Works on complements: the new sum is the complement of (~sum + ~from + to). With sum 0x1234,
// from 1 and to 3, that is 0xEDCB + 0xFFFE + 3 = 0x1EDCC, folded to 0xEDCD, stored as 0x1232: the
// word rose by 2 and the checksum fell by 2.
void adjustChecksum(uint8_t* sum, uint16_t from, uint16_t to) {
  uint32_t s = static_cast<uint16_t>(~loadBe16(sum));
  s += static_cast<uint16_t>(~from);
  s += to;
  s = (s & 0xFFFF) + (s >> 16);
  // The first fold can itself carry: 0x1FFFF becomes 0x10000, and only this second one brings it
  // to 1.
  s = (s & 0xFFFF) + (s >> 16);
  storeBe16(sum, static_cast<uint16_t>(~s));
}

namespace {

// Puts the caller's identifier back into an echo message (reply or the quoted
// request) that carries the kernel's.
void restoreIdentifier(uint8_t* message, uint16_t identifier) {
  // The old value must be read before it is overwritten, because the checksum update needs both.
  const uint16_t current = loadBe16(message + 4);
  if (current == identifier) return;
  storeBe16(message + 4, identifier);
  adjustChecksum(message + 2, current, identifier);
}

bool isErrorType(uint8_t type) {
  return type == kDestinationUnreachable || type == kTimeExceeded || type == 4 || type == 5 ||
         type == 12;
}

}  // namespace

// Adds big-endian words, folds the carries back in and complements. A checksum field inside the
// data must be zero beforehand when the result is to be stored there. The 32-bit sum cannot
// overflow for inputs up to 128 KiB.
uint16_t internetChecksum(const uint8_t* data, size_t len) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 1 < len; i += 2) sum += loadBe16(data + i);
  // An odd last byte counts as the high half of a word padded with zero.
  if (i < len) sum += static_cast<uint32_t>(data[i]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

void writeIpHeader(uint8_t* out, size_t totalLength, uint8_t ttl, uint32_t source,
                   uint32_t destination) {
  std::memset(out, 0, kIpHeaderSize);
  // Version 4 and a header of five 32-bit words, which is 20 bytes.
  out[0] = 0x45;
  // An oversized length is capped, since a plain cast would wrap 65536 to 0.
  storeBe16(out + 2, static_cast<uint16_t>(totalLength > 0xFFFF ? 0xFFFF : totalLength));
  out[8] = ttl;
  out[9] = IPPROTO_ICMP;
  std::memcpy(out + 12, &source, 4);
  std::memcpy(out + 16, &destination, 4);
  // Must come last: it covers the fields above, with its own field still zero from the memset.
  storeBe16(out + 10, internetChecksum(out, kIpHeaderSize));
}

namespace {

// A TTL or hop limit, as the kernel hands either: an int, of which only
// 0..255 is a hop count.
void readHopCount(const uint8_t* data, ControlInfo& info) {
  // Copied out because the data may not be aligned for an int. A value outside 0..255, such as -1,
  // leaves ttl as it was.
  int hops;
  std::memcpy(&hops, data, sizeof hops);
  if (hops >= 0 && hops <= 255) info.ttl = static_cast<uint8_t>(hops);
}

// The kernel's report of an error for a sent datagram, alike in both
// families but for the offender's address that follows it.
void readErrorReport(const uint8_t* data, ControlInfo& info) {
  sock_extended_err ee;
  std::memcpy(&ee, data, sizeof ee);
  info.hasError = true;
  info.origin = ee.ee_origin;
  info.type = ee.ee_type;
  info.code = ee.ee_code;
  info.errnoValue = ee.ee_errno;
  info.info = ee.ee_info;
}

}  // namespace

// Each round copies one header out, bounds its length by what remains, reads the kinds it knows
// and steps to the next aligned header. A malformed length ends the walk, and whatever was
// gathered before it is still returned. If a kind occurs twice, the later one wins.
ControlInfo parseControl(const uint8_t* control, size_t len) {
  ControlInfo info;
  if (control == nullptr) return info;
  constexpr size_t kHeader = sizeof(cmsghdr);
  constexpr size_t kDataOffset = CMSG_LEN(0);
  size_t offset = 0;
  while (offset <= len && len - offset >= kHeader) {
    cmsghdr header;
    std::memcpy(&header, control + offset, kHeader);
    const size_t remaining = len - offset;
    // The lower bound keeps the dataLen subtraction from wrapping; the upper one keeps every read
    // below inside the buffer.
    if (header.cmsg_len < kDataOffset || header.cmsg_len > remaining) break;
    const uint8_t* data = control + offset + kDataOffset;
    const size_t dataLen = header.cmsg_len - kDataOffset;

    if (header.cmsg_level == IPPROTO_IP) {
      if (header.cmsg_type == IP_TTL && dataLen >= sizeof(int)) {
        readHopCount(data, info);
      } else if (header.cmsg_type == IP_PKTINFO && dataLen >= sizeof(in_pktinfo)) {
        in_pktinfo pktinfo;
        std::memcpy(&pktinfo, data, sizeof pktinfo);
        info.localAddr = pktinfo.ipi_addr.s_addr;
      } else if (header.cmsg_type == IP_RECVERR && dataLen >= sizeof(sock_extended_err)) {
        readErrorReport(data, info);
        // Clears the address of an earlier report, so that it is not paired with this one's type
        // and code.
        info.offender.reset();
        if (dataLen >= sizeof(sock_extended_err) + sizeof(sockaddr_in)) {
          sockaddr_in offender;
          std::memcpy(&offender, data + sizeof(sock_extended_err), sizeof offender);
          if (offender.sin_family == AF_INET) info.offender = offender.sin_addr.s_addr;
        }
      }
    }
    if (header.cmsg_level == IPPROTO_IPV6) {
      if (header.cmsg_type == IPV6_HOPLIMIT && dataLen >= sizeof(int)) {
        readHopCount(data, info);
      } else if (header.cmsg_type == IPV6_PKTINFO && dataLen >= sizeof(in6_pktinfo)) {
        in6_pktinfo pktinfo;
        std::memcpy(&pktinfo, data, sizeof pktinfo);
        std::array<uint8_t, 16> local;
        std::memcpy(local.data(), &pktinfo.ipi6_addr, 16);
        info.localAddr6 = local;
      } else if (header.cmsg_type == IPV6_RECVERR && dataLen >= sizeof(sock_extended_err)) {
        readErrorReport(data, info);
        info.offender6.reset();
        if (dataLen >= sizeof(sock_extended_err) + sizeof(sockaddr_in6)) {
          sockaddr_in6 offender;
          std::memcpy(&offender, data + sizeof(sock_extended_err), sizeof offender);
          if (offender.sin6_family == AF_INET6) {
            std::array<uint8_t, 16> from;
            std::memcpy(from.data(), &offender.sin6_addr, 16);
            info.offender6 = from;
          }
        }
      }
    }
    // The last message may lack its padding: with 20 bytes left and cmsg_len 20, the step is 24 on
    // a 64-bit system, and the walk ends after that message was read.
    const size_t step = CMSG_ALIGN(header.cmsg_len);
    if (step == 0 || step > remaining) break;
    offset += step;
  }
  return info;
}

size_t datagramFromMessage(const uint8_t* message, size_t len, uint32_t source,
                           uint32_t destination, uint8_t ttl, std::optional<uint16_t> identifier,
                           uint8_t* out, size_t cap) {
  if (message == nullptr || out == nullptr) return 0;
  if (len < kIcmpHeaderSize || cap < kIpHeaderSize + kIcmpHeaderSize) return 0;
  // Only the copy is cut, while the IP header states the full length. A 100-byte message with a
  // cap of 60 keeps 40 bytes, announces 120 and returns 60.
  const size_t kept = len < cap - kIpHeaderSize ? len : cap - kIpHeaderSize;
  writeIpHeader(out, kIpHeaderSize + len, ttl, source, destination);
  uint8_t* icmpOut = out + kIpHeaderSize;
  std::memcpy(icmpOut, message, kept);
  if (identifier && icmpOut[0] == kEchoReply) restoreIdentifier(icmpOut, *identifier);
  return kIpHeaderSize + kept;
}

size_t datagramFromErrorReport(const ErrorReport& report, uint8_t* out, size_t cap) {
  const ControlInfo& c = report.control;
  // The offender becomes the outer source address, so a report without one cannot be rebuilt.
  if (!c.hasError || c.origin != SO_EE_ORIGIN_ICMP || !c.offender) return 0;
  if (!isErrorType(c.type)) return 0;
  if (report.quoted == nullptr || report.quotedLen < kIcmpHeaderSize) return 0;
  constexpr size_t kTotal = kIpHeaderSize + kIcmpHeaderSize + kIpHeaderSize + kIcmpHeaderSize;
  if (out == nullptr || cap < kTotal) return 0;

  writeIpHeader(out, kTotal, c.ttl.value_or(64), *c.offender, report.localAddr);

  uint8_t* error = out + kIpHeaderSize;
  std::memset(error, 0, kIcmpHeaderSize);
  error[0] = c.type;
  error[1] = c.code;
  // For "fragmentation needed" the extra value is the next-hop MTU, in the last two header bytes.
  // One too large for the field is written as 0 instead of being truncated.
  if (c.type == kDestinationUnreachable && c.code == 4)
    storeBe16(error + 6, static_cast<uint16_t>(c.info > 0xFFFF ? 0 : c.info));
  else if (c.type == 12)
    error[4] = static_cast<uint8_t>(c.info > 0xFF ? 0 : c.info);

  // The quote: our header as the router saw it, then our first 8 bytes.
  const size_t originalLength =
      report.originalLength >= kIcmpHeaderSize ? report.originalLength : report.quotedLen;
  const uint8_t quotedTtl = c.type == kTimeExceeded && c.code == 0 ? 1 : 64;
  uint8_t* quotedIp = error + kIcmpHeaderSize;
  // The quoted header states the original size, though just 8 bytes of message follow: an original
  // of 40 bytes is announced as 60.
  writeIpHeader(quotedIp, kIpHeaderSize + originalLength, quotedTtl, report.localAddr,
                report.originalDestination);
  uint8_t* quotedIcmp = quotedIp + kIpHeaderSize;
  std::memcpy(quotedIcmp, report.quoted, kIcmpHeaderSize);
  if (report.identifier && quotedIcmp[0] == kEchoRequest)
    restoreIdentifier(quotedIcmp, *report.identifier);

  const size_t errorLen = kTotal - kIpHeaderSize;
  // Computed once the quote is final, identifier included, while the field is still zero from the
  // memset.
  storeBe16(error + 2, internetChecksum(error, errorLen));
  return kTotal;
}

size_t icmpOffset(const uint8_t* datagram, size_t len) {
  if (datagram == nullptr || len < kIpHeaderSize) return 0;
  if ((datagram[0] >> 4) != 4) return 0;
  // The low four bits count 32-bit words, so 0x46 means 24 bytes. A valid result is at least 20,
  // which leaves 0 free to mean failure.
  const size_t headerLen = static_cast<size_t>(datagram[0] & 0x0F) * 4;
  if (headerLen < kIpHeaderSize || headerLen > len) return 0;
  if (len - headerLen < kIcmpHeaderSize) return 0;
  if (datagram[9] != IPPROTO_ICMP) return 0;
  return headerLen;
}

bool isForwardable(const uint8_t* datagram, size_t len) {
  const size_t offset = icmpOffset(datagram, len);
  if (offset == 0) return false;
  const uint8_t type = datagram[offset];
  const uint8_t code = datagram[offset + 1];
  if (type == kEchoReply) return code == 0;
  if (type != kTimeExceeded && type != kDestinationUnreachable) return false;
  const size_t quoteAt = offset + kIcmpHeaderSize;
  const uint8_t* quote = datagram + quoteAt;
  const size_t quoteLen = len - quoteAt;
  // The quote must pass the same structural check, so one with less than a full IP and ICMP header
  // is refused. The length cannot wrap, since the first check guaranteed a whole ICMP header.
  const size_t quotedIcmp = icmpOffset(quote, quoteLen);
  if (quotedIcmp == 0) return false;
  return quote[quotedIcmp] == kEchoRequest;
}

}  // namespace platform::icmp

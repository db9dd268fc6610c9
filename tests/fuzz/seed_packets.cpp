/*
 * Builds packets from the inside out: an echo message is wrapped in an IP header, and the result
 * may be quoted by an ICMP error that is wrapped in turn. The functions share no state and return
 * new byte vectors, so one packet can be kept and several derived from it. ICMP checksums are made
 * last, once the bytes they cover are in place, so a later edit of those bytes leaves the checksum
 * as it was.
 */
#include "seed_packets.h"

#include <algorithm>
#include <cstring>

#include "platform/wire/echo_match.h"
#include "platform/wire/icmp_parse.h"

namespace seeds {

using platform::icmp::storeBe16;

uint32_t ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  // Copied as bytes, so the value lies in memory in network order on any host: 10, 0, 0, 1 reads
  // as 0x0100000A on a little-endian one.
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

Bytes join(const Bytes& a, const Bytes& b) {
  Bytes out(a);
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

Bytes cut(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + std::min(n, b.size())); }

Bytes be16(uint16_t v) {
  Bytes out(2);
  storeBe16(out.data(), v);
  return out;
}

Bytes raw32(uint32_t v) {
  Bytes out(4);
  std::memcpy(out.data(), &v, 4);
  return out;
}

Bytes echo(bool reply, uint16_t identifier, uint16_t sequence, const Bytes& data) {
  Bytes m = platform::buildEcho(identifier, sequence, data.data(), data.size());
  if (reply) {
    m[0] = platform::icmp::kEchoReply;
    // The new type changes the sum, and the field must be zero while the message is summed.
    m[2] = m[3] = 0;
    storeBe16(m.data() + 2, platform::icmp::internetChecksum(m.data(), m.size()));
  }
  return m;
}

Bytes datagram(const Bytes& icmp, uint8_t ttl, uint32_t source, uint32_t destination) {
  Bytes out(platform::icmp::kIpHeaderSize);
  platform::icmp::writeIpHeader(out.data(), out.size() + icmp.size(), ttl, source, destination);
  return join(out, icmp);
}

Bytes icmpError(uint8_t type, uint8_t code, const Bytes& quoted) {
  // The quote is cut to 20 + 8 = 28 bytes, so with its own 8-byte header the error is at most 36
  // bytes long.
  Bytes m = join({type, code, 0, 0, 0, 0, 0, 0}, cut(quoted, platform::icmp::kIpHeaderSize + 8));
  storeBe16(m.data() + 2, platform::icmp::internetChecksum(m.data(), m.size()));
  return m;
}

namespace {

// The sum also covers a pseudo-header with both addresses, so they must be the ones the message
// travels between.
void checksum6(Bytes& m, const platform::icmp6::Address& source,
               const platform::icmp6::Address& destination) {
  m[2] = m[3] = 0;
  storeBe16(m.data() + 2, platform::icmp6::checksum(source, destination, m.data(), m.size()));
}

}  // namespace

Bytes echo6(bool reply, uint16_t identifier, uint16_t sequence, const Bytes& data,
            const platform::icmp6::Address& source, const platform::icmp6::Address& destination) {
  Bytes m = platform::buildEcho(identifier, sequence, data.data(), data.size());
  m[0] = reply ? platform::icmp6::kEchoReply : platform::icmp6::kEchoRequest;
  checksum6(m, source, destination);
  return m;
}

Bytes icmp6Error(uint8_t type, uint8_t code, const Bytes& quoted,
                 const platform::icmp6::Address& source,
                 const platform::icmp6::Address& destination) {
  // Unlike icmpError, this quotes all it is given; a shorter quote is up to the caller.
  Bytes m = join({type, code, 0, 0, 0, 0, 0, 0}, quoted);
  checksum6(m, source, destination);
  return m;
}

Bytes packet6(const Bytes& payload, uint8_t hopLimit, const platform::icmp6::Address& source,
              const platform::icmp6::Address& destination) {
  Bytes out(platform::icmp6::kIpv6HeaderSize);
  platform::icmp6::writeIpv6Header(out.data(), payload.size(), hopLimit, source, destination);
  return join(out, payload);
}

}  // namespace seeds

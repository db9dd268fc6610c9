// The packets the seeds are made of, each put together by the codecs the
// program itself sends and checks with, so that the seeds follow any change
// of those formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wire/icmp_parse_v6.h"

namespace seeds {

using Bytes = std::vector<uint8_t>;
struct Seed {
  std::string name;
  Bytes bytes;
};
using Seeds = std::vector<Seed>;

// An IPv4 address in network order.
uint32_t ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

Bytes join(const Bytes& a, const Bytes& b);
// The first `n` bytes (all of them when there are fewer).
Bytes cut(const Bytes& b, size_t n);
Bytes be16(uint16_t v);
Bytes raw32(uint32_t v);

// An ICMP echo request, or reply when `reply`, checksum made.
Bytes echo(bool reply, uint16_t identifier, uint16_t sequence, const Bytes& data);
// A whole IPv4 datagram carrying `icmp`.
Bytes datagram(const Bytes& icmp, uint8_t ttl, uint32_t source, uint32_t destination);
// An ICMP error quoting `quoted` (a whole datagram) as a router does: its IP
// header and the first 8 bytes after it.
Bytes icmpError(uint8_t type, uint8_t code, const Bytes& quoted);

// ICMPv6: an echo request or reply, and an error quoting `quoted` (an IPv6
// header with what follows it), each checksummed from `source` to
// `destination`.
Bytes echo6(bool reply, uint16_t identifier, uint16_t sequence, const Bytes& data,
            const platform::icmp6::Address& source, const platform::icmp6::Address& destination);
Bytes icmp6Error(uint8_t type, uint8_t code, const Bytes& quoted,
                 const platform::icmp6::Address& source,
                 const platform::icmp6::Address& destination);
// An IPv6 header before `payload`, next header ICMPv6.
Bytes packet6(const Bytes& payload, uint8_t hopLimit, const platform::icmp6::Address& source,
              const platform::icmp6::Address& destination);

}  // namespace seeds

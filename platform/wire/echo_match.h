// Echo requests of the echo service, and the one test of whether a received
// datagram answers one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// Status codes beyond those in types.h.
constexpr uint32_t IP_DEST_PROT_UNREACHABLE_ = 11004;
constexpr uint32_t IP_DEST_PORT_UNREACHABLE_ = 11005;
constexpr uint32_t IP_PACKET_TOO_BIG_ = 11009;
constexpr uint32_t IP_BAD_ROUTE_ = 11012;
constexpr uint32_t IP_TTL_EXPIRED_REASSEM_ = 11014;
constexpr uint32_t IP_PARAM_PROBLEM_ = 11015;

// Type 8 message: header with identifier and sequence, then `data`.
std::vector<uint8_t> buildEcho(uint16_t identifier, uint16_t sequence, const uint8_t* data,
                               size_t size);

struct EchoAnswer {
  bool matched = false;
  uint32_t status = 0;  // IP_SUCCESS_ or the error status
  uint32_t from = 0;    // the answering address, network order
  uint8_t ttl = 0;      // of the answering datagram
  uint8_t tos = 0;
  const uint8_t* data = nullptr;  // echo reply data, inside the datagram
  size_t dataSize = 0;
};

// Whether `datagram` (a whole IPv4 datagram) answers the request sent to
// `destination` with `identifier` and `sequence`: an echo reply from the
// destination carrying both, or an ICMP error whose quote is that request.
// `identifier` is the one the request carried on the wire, which a kernel
// that chooses identifiers itself may have set.
EchoAnswer matchEchoAnswer(const uint8_t* datagram, size_t len, uint32_t destination,
                           uint16_t identifier, uint16_t sequence);

// The status of an ICMP error of `type` and `code`.
uint32_t statusOfError(uint8_t type, uint8_t code);

// The same for ICMPv6: `message` is the ICMPv6 message alone, `source` the
// 16 bytes of the address that sent it, `destination` those of our
// request's. An echo reply must come from the destination; an error must
// quote the request. `from` and `ttl` stay 0: the caller knows the sender,
// and an IPv6 reply area has no hop limit.
EchoAnswer matchEcho6Answer(const uint8_t* message, size_t len, const uint8_t* source,
                            const uint8_t* destination, uint16_t identifier, uint16_t sequence);

// The status of an ICMPv6 error, in the same numbering as IPv4's: a route
// that is missing, rejected or out of scope counts as the net unreachable,
// a host that is unreachable or refused by policy as the host unreachable.
uint32_t statusOfError6(uint8_t type, uint8_t code);

}  // namespace platform

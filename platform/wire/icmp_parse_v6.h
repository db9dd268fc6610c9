// ICMPv6 as the layer hands it up: the message alone, without the IPv6
// header, as a raw ICMPv6 socket gives it. These pure functions rebuild the
// error messages that an unprivileged ICMPv6 socket reports through its
// error queue, and check the form of what arrives. Every input may be
// hostile or truncated: each length is checked before it is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/wire/icmp_parse.h"

namespace platform::icmp6 {

using Address = std::array<uint8_t, 16>;

constexpr size_t kIpv6HeaderSize = 40;
constexpr size_t kHeaderSize = 8;  // type, code, checksum, four more bytes
constexpr uint8_t kNextHeaderIcmpv6 = 58;
// What a router quotes at most: the whole error fits the minimum MTU.
constexpr size_t kMinimumMtu = 1280;

constexpr uint8_t kDestinationUnreachable = 1;
constexpr uint8_t kPacketTooBig = 2;
constexpr uint8_t kTimeExceeded = 3;
constexpr uint8_t kParameterProblem = 4;
constexpr uint8_t kEchoRequest = 128;
constexpr uint8_t kEchoReply = 129;

bool isErrorType(uint8_t type);

// A 40-byte IPv6 header: no extension headers, next header ICMPv6.
void writeIpv6Header(uint8_t* out, size_t payloadLength, uint8_t hopLimit, const Address& source,
                     const Address& destination);

// The echo request an ICMPv6 error message quotes, if the quote is one:
// an IPv6 header without extension headers, next header ICMPv6, then at
// least the 8-byte echo header. Offset of that echo header in `message`.
struct QuotedEcho {
  size_t offset = 0;  // 0: the message quotes no echo request
  Address destination{};
};
QuotedEcho quotedEcho(const uint8_t* message, size_t len);

// Whether a message is an echo reply, or an error that quotes an echo
// request: a check of form, not of whose request it answers.
bool isForwardable(const uint8_t* message, size_t len);

// A report from the error queue of an unprivileged ICMPv6 socket.
struct ErrorReport {
  icmp::ControlInfo control;
  Address originalDestination{};    // msg_name of the error read
  Address localAddr{};              // our address (all zero if unknown)
  const uint8_t* quoted = nullptr;  // error-queue payload: our message as quoted
  size_t quotedLen = 0;
  std::optional<uint16_t> identifier;  // put back into the quoted echo request
};

// The ICMPv6 checksum of `message`, over the pseudo-header of its two
// addresses, as a big-endian value. The checksum field itself must be 0.
uint16_t checksum(const Address& source, const Address& destination, const uint8_t* message,
                  size_t len);

// Rebuilds the ICMPv6 error message that the router (the offender) sent
// to `localAddr`: type, code, the MTU or pointer, then a quoted IPv6
// header and as much of our message as the report holds (within the
// minimum MTU), checksum filled in. Returns its length, or 0 for reports
// that came from no ICMPv6 message or lack the pieces.
size_t messageFromErrorReport(const ErrorReport& report, uint8_t* out, size_t cap);

// An echo reply read from an unprivileged ICMPv6 socket, copied to `out`
// with `identifier` (when set) put back in place of the kernel's, the
// checksum adjusted to match. Returns its length, 0 if it cannot be a
// message.
size_t messageFromReply(const uint8_t* message, size_t len, std::optional<uint16_t> identifier,
                        uint8_t* out, size_t cap);

}  // namespace platform::icmp6

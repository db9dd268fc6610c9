// Pure functions that turn what the kernel or the ICMP helper hands us into
// whole IPv4 datagrams, as a raw ICMP socket would deliver them. Every input
// may be hostile or truncated: each length is checked before it is read, and
// no length field inside a packet is trusted for anything but a comparison.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::icmp {

constexpr size_t kIpHeaderSize = 20;
constexpr size_t kIcmpHeaderSize = 8;
// Largest datagram handed up; longer ones are cut, as recv cuts to its buffer.
constexpr size_t kMaxDatagram = 4096;

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kDestinationUnreachable = 3;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kTimeExceeded = 11;

// Internet checksum of bytes in wire order, as a big-endian value: the high
// byte goes first on the wire.
uint16_t internetChecksum(const uint8_t* data, size_t len);

// A 16-bit field in network byte order.
uint16_t loadBe16(const uint8_t* p);
void storeBe16(uint8_t* p, uint16_t v);

// Updates the checksum at `sum` for one 16-bit word changing from `from` to
// `to`, without needing the rest of the message (a quote may hold only 8
// bytes of it, and an ICMPv6 checksum covers a pseudo-header too).
void adjustChecksum(uint8_t* sum, uint16_t from, uint16_t to);

// A 20-byte IPv4 header without options, protocol ICMP, checksum filled in.
// Addresses are in network order.
void writeIpHeader(uint8_t* out, size_t totalLength, uint8_t ttl, uint32_t source,
                   uint32_t destination);

// What the ancillary data of one recvmsg() told us. Only the parts present
// are set.
struct ControlInfo {
  std::optional<uint8_t> ttl;         // IP_TTL (from IP_RECVTTL)
  std::optional<uint32_t> localAddr;  // IP_PKTINFO ipi_addr, network order
  // IP_RECVERR
  bool hasError = false;
  uint8_t origin = 0, type = 0, code = 0;
  uint32_t errnoValue = 0, info = 0;
  std::optional<uint32_t> offender;  // SO_EE_OFFENDER when AF_INET, network order
  // The same from an IPv6 socket: IPV6_HOPLIMIT, IPV6_PKTINFO, IPV6_RECVERR
  // (its offender when AF_INET6). The hop limit lands in `ttl`.
  std::optional<std::array<uint8_t, 16>> localAddr6;
  std::optional<std::array<uint8_t, 16>> offender6;
};

// Walks a control buffer as recvmsg() filled it (`len` = msg_controllen).
// Each cmsghdr and its payload are checked against what remains.
ControlInfo parseControl(const uint8_t* control, size_t len);

// An echo reply (or any ICMP message) read from an unprivileged ICMP socket,
// which gives the message without its IP header. Writes header + message to
// `out` and returns the datagram's length, or 0 if the message cannot be one
// (shorter than an ICMP header, or no room). If `identifier` is set and the
// message is an echo reply, its identifier is put back to that value (the
// kernel replaced ours with its own when sending) and the checksum redone.
size_t datagramFromMessage(const uint8_t* message, size_t len, uint32_t source,
                           uint32_t destination, uint8_t ttl, std::optional<uint16_t> identifier,
                           uint8_t* out, size_t cap);

// A report from the error queue of an unprivileged ICMP socket.
struct ErrorReport {
  ControlInfo control;
  uint32_t originalDestination = 0;  // msg_name of the error read, network order
  uint32_t localAddr = 0;            // our address, network order (0 if unknown)
  const uint8_t* quoted = nullptr;   // error-queue payload: our message as quoted
  size_t quotedLen = 0;
  size_t originalLength = 0;           // length of the ICMP message we sent, 0 if unknown
  std::optional<uint16_t> identifier;  // the caller's identifier, see above
};

// Turns an ICMP-originated report (time exceeded, unreachable, parameter
// problem, source quench, redirect) into the ICMP error datagram the router
// sent: outer header from the offender, the error header, then a quoted IP
// header and the first 8 bytes of our message. Returns its length, or 0 for
// reports that came from no ICMP message (local errors) or lack the pieces.
size_t datagramFromErrorReport(const ErrorReport& report, uint8_t* out, size_t cap);

// Structural check of a whole IPv4 datagram carrying ICMP: version 4, a
// header length that fits, protocol ICMP and a full ICMP header after it.
// Returns the offset of the ICMP message, or 0 if it is not such a datagram.
size_t icmpOffset(const uint8_t* datagram, size_t len);

// Whether a datagram is an echo reply, or a time-exceeded or unreachable
// report that quotes an ICMP echo request: a check of its form only, not of
// whose request it answers.
bool isForwardable(const uint8_t* datagram, size_t len);

}  // namespace platform::icmp

// The echo requests that one ICMP endpoint sent under an identifier of its
// own, and the way back. A page builds its requests with any identifier
// and sequence number it likes (all of ours send 0 and 0); on the wire each
// carries the endpoint's random identifier and the next of its sequence
// numbers instead, so that another program can neither tell its answers
// from ours nor be taken for us. An answer that passes the book reaches the
// page exactly as its own request would have got it: the page's header put
// back, the checksums adjusted.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

namespace platform {

class OwnEchoBook {
 public:
  using Clock = std::chrono::steady_clock;
  using Address = std::array<uint8_t, 16>;  // IPv4 fills the first four bytes
  // A sequence number stays ours this long after its request left.
  static constexpr std::chrono::seconds kMatchWindow{60};
  static constexpr size_t kMostKept = 1024;

  OwnEchoBook(bool ipv6, uint16_t identifier, uint16_t firstSequence)
      : ipv6_(ipv6), identifier_(identifier), next_(firstSequence) {}

  bool ipv6() const { return ipv6_; }
  uint16_t identifier() const { return identifier_; }

  // `message` as it goes on the wire: an echo request (type 8, or 128 on
  // IPv6) gets our identifier and next sequence number, and on IPv4 its
  // checksum redone (the kernel computes ICMPv6's). Anything else goes as
  // it is.
  std::vector<uint8_t> outgoing(const uint8_t* message, size_t len) const;
  // `sent` (what outgoing() gave) left for `destination`.
  void record(const std::vector<uint8_t>& sent, const uint8_t* pageMessage,
              const Address& destination, Clock::time_point now);

  // Whether `answer` answers one of our requests, and if so rewrites it in
  // place for the page. IPv4: a whole datagram, IP header included. IPv6:
  // the ICMPv6 message alone, `source` the address that sent it. An echo
  // reply must come from the request's destination with its data; an error
  // report must quote the request as it left.
  bool restore(uint8_t* answer, size_t len, const Address& source, Clock::time_point now);

  size_t size() const { return sent_.size(); }

 private:
  struct Sent {
    Address destination;
    Clock::time_point at;
    uint8_t wireHeader[8];
    uint8_t pageHeader[8];
    std::vector<uint8_t> data;
  };
  void expire(Clock::time_point now);
  const Sent* find(uint16_t sequence, Clock::time_point now) const;

  bool ipv6_;
  uint16_t identifier_;
  uint16_t next_;
  std::unordered_map<uint16_t, Sent> sent_;
  std::deque<std::pair<uint16_t, Clock::time_point>> order_;
};

// The identifier an answer carries, where it is one in form: an echo reply's
// own, or that of the echo request an error report quotes. Input as for
// OwnEchoBook::restore.
std::optional<uint16_t> answerIdentifier(bool ipv6, const uint8_t* answer, size_t len);

}  // namespace platform

// The echo requests that one ICMP endpoint sent under an identifier of its
// own, and the way back. A page builds its requests with any identifier
// and sequence number it likes (all of ours send 0 and 0); on the wire each
// carries the endpoint's random identifier and the next of its sequence
// numbers instead, and its data is followed by a nonce (echo_nonce.h), so
// that another program can neither tell its answers from ours nor be taken
// for us: one that reads our answers still cannot forge a report of a
// request it never saw, and a replayed answer counts no more. An answer
// that passes the book reaches the page exactly as its own request would
// have got it: the nonce taken off, the page's header put back, lengths and
// checksums redone.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/wire/echo_nonce.h"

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

  // The most ICMP data one datagram carries: a page's request that leaves
  // no room for the whole nonce gets as much of it as fits.
  static constexpr size_t kLargestData4 = 65535 - 20 - 8;
  static constexpr size_t kLargestData6 = 65535 - 8;

  // `message` as it goes on the wire: an echo request (type 8, or 128 on
  // IPv6) gets our identifier and next sequence number and `nonce` after
  // its data, and on IPv4 its checksum redone (the kernel computes
  // ICMPv6's). Anything else goes as it is.
  std::vector<uint8_t> outgoing(const uint8_t* message, size_t len,
                                const echo_nonce::Nonce& nonce) const;
  // `sent` (what outgoing() gave for the `pageLen` bytes at `pageMessage`)
  // left for `destination`.
  void record(const std::vector<uint8_t>& sent, const uint8_t* pageMessage, size_t pageLen,
              const Address& destination, Clock::time_point now);

  // Whether `answer` answers one of our requests, and if so rewrites it in
  // place for the page and gives its new length (0: not ours, left as it
  // came). IPv4: a whole datagram, IP header included. IPv6: the ICMPv6
  // message alone, `source` the address that sent it. An echo reply must
  // come from the request's destination with its data and nonce; an error
  // report must quote the request as it left, nonce and checksum as far as
  // the quote reaches. Each `reader` (one socket's copy of the traffic)
  // counts only the first answer to a request.
  size_t restore(uint8_t* answer, size_t len, const Address& source, Clock::time_point now,
                 int reader = 0);

  size_t size() const { return sent_.size(); }

 private:
  struct Sent {
    Address destination;
    Clock::time_point at;
    uint8_t wireHeader[8];
    uint8_t pageHeader[8];
    std::vector<uint8_t> data;  // the page's, then the nonce
    size_t nonceLen;
    std::vector<int> answered;  // the readers that counted an answer
  };
  void expire(Clock::time_point now);
  Sent* find(uint16_t sequence, Clock::time_point now, int reader);
  size_t restoreReply(uint8_t* answer, size_t len, size_t at, Sent& s);
  size_t restoreReport(uint8_t* answer, size_t len, size_t at, size_t q, Sent& s);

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

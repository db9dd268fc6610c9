// What the helper has sent, and the test every datagram from its raw
// sockets must pass before it goes to an endpoint: an echo reply under the
// helper's identifier to one of its requests, or a time-exceeded or
// unreachable report quoting one of them, all within the match window,
// carrying the request's nonce (as far as the quote reaches, and through
// its checksum), and the first answer to it only. A datagram that passes is
// handed on as the endpoint's own request would have got it: the nonce
// taken off, the identifier and sequence number it sent put back, the
// lengths and checksums redone. IPv4 and IPv6 requests share the identifier and the sequence
// numbers; an answer of one family never matches a request of the other.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/wire/icmp_helper_protocol.h"
#include "platform/wire/token_bucket.h"

namespace platform::helper {

using Clock = std::chrono::steady_clock;

class EchoBook {
 public:
  // Fills `size` bytes with random ones; false if it cannot.
  using RandomSource = bool (*)(void* out, unsigned size);
  // `random` draws the nonces (null: the kernel's random bits).
  EchoBook(uint16_t identifier, uint16_t firstSequence, RandomSource random = nullptr);

  struct Request {
    uint16_t sequence;             // the helper's own, on the wire
    std::vector<uint8_t> message;  // the ICMP echo request to send; empty without random bits
  };
  // The next request for `order`: its data, then a nonce of its own
  // (echo_nonce.h); nothing is recorded until it is sent. An ICMPv6
  // request leaves its checksum to the kernel.
  Request build(const EchoOrder& order) const;
  Request build6(const EchoOrder& order) const;
  // `request` left for `destination` on behalf of `endpoint`.
  void record(const Request& request, uint16_t endpoint, uint32_t destination,
              const EchoOrder& order, Clock::time_point now);
  void record6(const Request& request, uint16_t endpoint, const uint8_t* destination,
               const EchoOrder& order, Clock::time_point now);

  struct Match {
    uint16_t endpoint;
    std::vector<uint8_t> datagram;  // as the endpoint sees it
  };
  std::optional<Match> match(const uint8_t* datagram, size_t len, Clock::time_point now);
  // An ICMPv6 message (without the IPv6 header) that `source` sent.
  std::optional<Match> match6(const uint8_t* message, size_t len, const uint8_t* source,
                              Clock::time_point now);

  size_t size() const { return sent_.size(); }

 private:
  struct Sent {
    uint16_t endpoint;
    bool v6;
    uint32_t destination;
    uint8_t destination6[16];
    Clock::time_point at;
    uint8_t wireHeader[8];      // as quoted by a report
    uint8_t faceHeader[8];      // what the endpoint's request carried
    std::vector<uint8_t> data;  // as sent: the endpoint's, then the nonce
  };
  void expire(Clock::time_point now);
  void answered(uint16_t sequence);
  void remember(uint16_t sequence, Sent s, Clock::time_point now);
  const Sent* find(uint16_t identifier, uint16_t sequence, bool v6, Clock::time_point now) const;

  uint16_t identifier_;
  uint16_t next_;
  RandomSource random_;
  std::unordered_map<uint16_t, Sent> sent_;
  std::deque<std::pair<uint16_t, Clock::time_point>> order_;
};

}  // namespace platform::helper

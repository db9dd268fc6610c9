/*
 * Replaces the header of a page's echo request with the endpoint's own identifier and sequence
 * number, and undoes that in the answers. outgoing() stamps a copy, record() remembers both
 * headers and the data and moves on to the next number, and restore() finds the entry by sequence
 * number. record() therefore has to follow each send before the next outgoing(), or two requests
 * share a number. Entries live in a map, with a queue of send times beside it for dropping the
 * oldest.
 */
#include "platform/wire/echo_match_book.h"

#include <cstring>

#include "platform/wire/icmp_parse.h"
#include "platform/wire/icmp_parse_v6.h"

namespace platform {
namespace {

using icmp::loadBe16;
using icmp::storeBe16;

// Where the ICMP message starts in what an endpoint reads.
struct Located {
  size_t offset = 0;
  bool valid = false;
};

Located locate(bool ipv6, const uint8_t* answer, size_t len) {
  if (answer == nullptr) return {};
  if (ipv6) return {0, len >= icmp6::kHeaderSize};
  const size_t at = icmp::icmpOffset(answer, len);
  return {at, at != 0};
}

// The offset of the quoted request's header inside the ICMP message, 0 when
// the message is no error report quoting an echo request.
size_t quotedRequestAt(bool ipv6, const uint8_t* m, size_t len) {
  // The IPv6 case leaves the checks on type and length to quotedEcho; the IPv4 case makes them
  // here.
  if (ipv6) return icmp6::quotedEcho(m, len).offset;
  if (m[0] != icmp::kTimeExceeded && m[0] != icmp::kDestinationUnreachable && m[0] != 12) return 0;
  if (len < 8) return 0;
  const size_t quoted = icmp::icmpOffset(m + 8, len - 8);
  if (quoted == 0 || m[8 + quoted] != icmp::kEchoRequest) return 0;
  return 8 + quoted;
}

bool isEchoReply(bool ipv6, const uint8_t* m) {
  return m[0] == (ipv6 ? icmp6::kEchoReply : icmp::kEchoReply) && m[1] == 0;
}

// IPv4 answers come whole, so their checksum is computed afresh, exactly as
// the sender would have; an ICMPv6 checksum also covers our own address,
// which the message does not carry, so it is adjusted instead.
void redoChecksum(uint8_t* m, size_t len) {
  m[2] = m[3] = 0;
  storeBe16(m + 2, icmp::internetChecksum(m, len));
}

}  // namespace

// Checks form only: neither the sender nor whose identifier it is gets compared, so a result does
// not yet mean the answer is ours.
std::optional<uint16_t> answerIdentifier(bool ipv6, const uint8_t* answer, size_t len) {
  const Located l = locate(ipv6, answer, len);
  if (!l.valid) return std::nullopt;
  const uint8_t* m = answer + l.offset;
  const size_t mlen = len - l.offset;
  if (isEchoReply(ipv6, m)) return loadBe16(m + 4);
  const size_t q = quotedRequestAt(ipv6, m, mlen);
  if (q == 0 || mlen - q < 8) return std::nullopt;
  return loadBe16(m + q + 4);
}

// The sequence number is not advanced here, so a message that is never recorded uses none up.
std::vector<uint8_t> OwnEchoBook::outgoing(const uint8_t* message, size_t len) const {
  std::vector<uint8_t> out(message, message + len);
  const uint8_t echo = ipv6_ ? icmp6::kEchoRequest : icmp::kEchoRequest;
  if (len < 8 || out[0] != echo) return out;
  storeBe16(out.data() + 4, identifier_);
  storeBe16(out.data() + 6, next_);
  out[2] = out[3] = 0;
  if (!ipv6_) storeBe16(out.data() + 2, icmp::internetChecksum(out.data(), out.size()));
  return out;
}

void OwnEchoBook::record(const std::vector<uint8_t>& sent, const uint8_t* pageMessage,
                         const Address& destination, Clock::time_point now) {
  const uint8_t echo = ipv6_ ? icmp6::kEchoRequest : icmp::kEchoRequest;
  if (sent.size() < 8 || sent[0] != echo || pageMessage == nullptr) return;
  expire(now);
  const uint16_t sequence = loadBe16(sent.data() + 6);
  Sent s{destination, now, {}, {}, std::vector<uint8_t>(sent.begin() + 8, sent.end())};
  std::memcpy(s.wireHeader, sent.data(), 8);
  std::memcpy(s.pageHeader, pageMessage, 8);
  // A sequence number recorded again replaces its entry, while the older queue item stays behind.
  sent_.insert_or_assign(sequence, std::move(s));
  order_.emplace_back(sequence, now);
  while (sent_.size() > kMostKept && !order_.empty()) {
    // The times must agree before erasing. If number 7 was recorded at t1 and again at t2, the
    // queue item from t1 is dropped without removing the newer entry.
    const auto it = sent_.find(order_.front().first);
    if (it != sent_.end() && it->second.at == order_.front().second) sent_.erase(it);
    order_.pop_front();
  }
  // Wraps from 65535 to 0.
  next_ = static_cast<uint16_t>(sequence + 1);
}

void OwnEchoBook::expire(Clock::time_point now) {
  // Items are queued in order of sending, so the first one young enough ends the search.
  while (!order_.empty() && now - order_.front().second > kMatchWindow) {
    const auto it = sent_.find(order_.front().first);
    if (it != sent_.end() && it->second.at == order_.front().second) sent_.erase(it);
    order_.pop_front();
  }
}

const OwnEchoBook::Sent* OwnEchoBook::find(uint16_t sequence, Clock::time_point now) const {
  const auto it = sent_.find(sequence);
  // Age is tested again because expire() runs only when a request is recorded; an old entry may
  // still be in the map.
  if (it == sent_.end() || now - it->second.at > kMatchWindow) return nullptr;
  return &it->second;
}

// All checks come before the first write, so a rejected answer is left unchanged. The entry is
// kept after a match, so a duplicate reply within the window is restored too.
bool OwnEchoBook::restore(uint8_t* answer, size_t len, const Address& source,
                          Clock::time_point now) {
  const Located l = locate(ipv6_, answer, len);
  if (!l.valid) return false;
  uint8_t* m = answer + l.offset;
  const size_t mlen = len - l.offset;
  const size_t addressLen = ipv6_ ? 16 : 4;

  if (isEchoReply(ipv6_, m)) {
    if (loadBe16(m + 4) != identifier_) return false;
    const Sent* s = find(loadBe16(m + 6), now);
    if (s == nullptr || std::memcmp(source.data(), s->destination.data(), addressLen) != 0)
      return false;
    if (mlen - 8 != s->data.size() || std::memcmp(m + 8, s->data.data(), s->data.size()) != 0)
      return false;
    // Identifier and sequence number as the page sent them; type and code
    // stay the reply's own.
    for (size_t i = 4; i < 8; i += 2) {
      const uint16_t from = loadBe16(m + i);
      const uint16_t to = loadBe16(s->pageHeader + i);
      storeBe16(m + i, to);
      // The checksum is corrected by the change of each 16-bit word, which needs no knowledge of
      // the addresses it also covers.
      if (ipv6_) icmp::adjustChecksum(m + 2, from, to);
    }
    if (!ipv6_) redoChecksum(m, mlen);
    return true;
  }

  const size_t q = quotedRequestAt(ipv6_, m, mlen);
  if (q == 0 || mlen - q < 8) return false;
  uint8_t* request = m + q;
  if (loadBe16(request + 4) != identifier_) return false;
  const Sent* s = find(loadBe16(request + 6), now);
  if (s == nullptr) return false;
  // Past the 8-byte ICMP header, the quoted IP header holds its destination at byte 24 on IPv6 and
  // byte 16 on IPv4.
  const uint8_t* quotedDestination = ipv6_ ? m + 8 + 24 : m + 8 + 16;
  if (std::memcmp(quotedDestination, s->destination.data(), addressLen) != 0) return false;
  // The quote as it left: on IPv6 the kernel wrote the checksum, which we
  // never saw.
  for (size_t i = 0; i < 8; ++i) {
    if (ipv6_ && (i == 2 || i == 3)) continue;
    if (request[i] != s->wireHeader[i]) return false;
  }
  // Unlike in a reply, all 8 bytes are put back, the request's checksum included, since the quote
  // should show the page's own header. The error's outer checksum covers the quote and has to
  // follow each change.
  for (size_t i = 0; i < 8; i += 2) {
    const uint16_t from = loadBe16(request + i);
    const uint16_t to = loadBe16(s->pageHeader + i);
    storeBe16(request + i, to);
    if (ipv6_) icmp::adjustChecksum(m + 2, from, to);
  }
  if (!ipv6_) redoChecksum(m, mlen);
  return true;
}

}  // namespace platform

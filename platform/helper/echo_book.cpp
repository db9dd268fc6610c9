/*
 * Builds the echo requests that go on the wire with a fresh nonce behind the caller's data, and
 * turns the answers back into what the endpoint would have seen. The order is build, send, then
 * record: building changes no state, while recording stores the request by sequence number and
 * moves on to the next one. Matching looks an answer up by that number, checks addresses and bytes
 * against the stored copy, rewrites a copy of the datagram and erases the entry. The IPv4 and IPv6
 * paths share one table and one counter.
 */
#include "platform/helper/echo_book.h"

#include <algorithm>
#include <cstring>

#include "platform/helper/identity.h"
#include "platform/wire/echo_match.h"
#include "platform/wire/echo_nonce.h"
#include "platform/wire/icmp_parse.h"
#include "platform/wire/icmp_parse_v6.h"

namespace platform::helper {
namespace {

using icmp::loadBe16;

// The checksum field is part of the bytes summed, so it must be zero before the sum is taken.
void redoChecksum(uint8_t* message, size_t len) {
  message[2] = message[3] = 0;
  icmp::storeBe16(message + 2, icmp::internetChecksum(message, len));
}

// Copies instead of casting, since `p` may be unaligned. The bytes keep their network order, so
// the result compares only with an address held the same way.
uint32_t addressAt(const uint8_t* p) {
  uint32_t a;
  std::memcpy(&a, p, 4);
  return a;
}

}  // namespace

EchoBook::EchoBook(uint16_t identifier, uint16_t firstSequence, RandomSource random)
    : identifier_(identifier), next_(firstSequence), random_(random ? random : randomBytes) {}

// Reads `next_` without advancing it: two builds with no record between them carry the same
// sequence number. If the random source fails, the message is empty and must not be recorded, as
// recording reads its first 8 bytes.
EchoBook::Request EchoBook::build(const EchoOrder& order) const {
  echo_nonce::Nonce nonce{};
  if (!random_(nonce.data(), nonce.size())) return Request{next_, {}};
  const std::vector<uint8_t> data = echo_nonce::withNonce(order.data, order.dataLen, nonce);
  return Request{next_, buildEcho(identifier_, next_, data.data(), data.size())};
}

// Takes the IPv4 message, whose header has the same layout, and changes the type. The checksum
// made for IPv4 is cleared; `match6` also relies on these zero bytes when it computes the sum
// itself.
EchoBook::Request EchoBook::build6(const EchoOrder& order) const {
  Request r = build(order);
  if (r.message.empty()) return r;
  r.message[0] = icmp6::kEchoRequest;
  r.message[2] = r.message[3] = 0;
  return r;
}

void EchoBook::record(const Request& request, uint16_t endpoint, uint32_t destination,
                      const EchoOrder& order, Clock::time_point now) {
  Sent s{endpoint, false, destination, {}, now, {}, {}, {}};
  std::memcpy(s.wireHeader, request.message.data(), 8);
  // The header the endpoint would have sent, checksum included.
  std::memcpy(s.faceHeader,
              buildEcho(order.identifier, order.sequence, order.data, order.dataLen).data(), 8);
  // What follows the 8 header bytes is the endpoint's data and then the nonce, so later code finds
  // the nonce by counting back from the end.
  s.data.assign(request.message.begin() + 8, request.message.end());
  remember(request.sequence, std::move(s), now);
}

void EchoBook::record6(const Request& request, uint16_t endpoint, const uint8_t* destination,
                       const EchoOrder& order, Clock::time_point now) {
  Sent s{endpoint, true, 0, {}, now, {}, {}, {}};
  std::memcpy(s.destination6, destination, 16);
  std::memcpy(s.wireHeader, request.message.data(), 8);
  // The endpoint's header; its checksum depends on the addresses and is
  // made when a report quotes it.
  const uint8_t face[8] = {icmp6::kEchoRequest,
                           0,
                           0,
                           0,
                           static_cast<uint8_t>(order.identifier >> 8),
                           static_cast<uint8_t>(order.identifier),
                           static_cast<uint8_t>(order.sequence >> 8),
                           static_cast<uint8_t>(order.sequence)};
  std::memcpy(s.faceHeader, face, 8);
  s.data.assign(request.message.begin() + 8, request.message.end());
  remember(request.sequence, std::move(s), now);
}

void EchoBook::remember(uint16_t sequence, Sent s, Clock::time_point now) {
  expire(now);
  // Within the window a sequence number never comes round again (see the
  // limits); an old entry of the same number is past it.
  sent_.insert_or_assign(sequence, std::move(s));
  order_.emplace_back(sequence, now);
  // The cast wraps 65535 round to 0.
  next_ = static_cast<uint16_t>(sequence + 1);
}

// Stops at the first entry still within the window, which is enough as long as callers pass times
// that never go back, since `order_` is then sorted by age.
void EchoBook::expire(Clock::time_point now) {
  while (!order_.empty() && now - order_.front().second > kMatchWindow) {
    const auto it = sent_.find(order_.front().first);
    // An answered request leaves its entry in `order_`, and its number may since have been used
    // again. Comparing the times keeps such a leftover from erasing the newer request.
    if (it != sent_.end() && it->second.at == order_.front().second) sent_.erase(it);
    order_.pop_front();
  }
}

// Checks the age itself because old entries are dropped only when a new request is recorded. The
// pointer returned lasts until that entry is erased or replaced.
const EchoBook::Sent* EchoBook::find(uint16_t identifier, uint16_t sequence, bool v6,
                                     Clock::time_point now) const {
  if (identifier != identifier_) return nullptr;
  const auto it = sent_.find(sequence);
  if (it == sent_.end() || now - it->second.at > kMatchWindow) return nullptr;
  if (it->second.v6 != v6) return nullptr;
  return &it->second;
}

std::optional<EchoBook::Match> EchoBook::match(const uint8_t* datagram, size_t len,
                                               Clock::time_point now) {
  const size_t at = icmp::icmpOffset(datagram, len);
  if (at == 0) return std::nullopt;
  const uint8_t* m = datagram + at;
  const size_t mlen = len - at;
  const uint8_t type = m[0];

  if (type == icmp::kEchoReply && m[1] == 0) {
    const Sent* s = find(loadBe16(m + 4), loadBe16(m + 6), false, now);
    // Bytes 12 to 15 of the IPv4 header are the source: a reply must come from the very address
    // the request went to.
    if (!s || addressAt(datagram + 12) != s->destination) return std::nullopt;
    if (mlen - 8 != s->data.size() || !echo_nonce::sameBytes(m + 8, s->data.data(), mlen - 8))
      return std::nullopt;
    Match out{s->endpoint, std::vector<uint8_t>(datagram, datagram + len - echo_nonce::kSize)};
    echo_nonce::shortenIp4(out.datagram.data(), at, echo_nonce::kSize);
    uint8_t* reply = out.datagram.data() + at;
    // Only the identifier and sequence number are put back; type and code stay those of the reply.
    std::memcpy(reply + 4, s->faceHeader + 4, 4);
    redoChecksum(reply, mlen - echo_nonce::kSize);
    // This erases the entry `s` points to, so it must come after the last use of `s`.
    answered(loadBe16(m + 6));
    return out;
  }

  if (type != icmp::kTimeExceeded && type != icmp::kDestinationUnreachable) return std::nullopt;
  const uint8_t* quoted = m + 8;
  if (mlen < 8 + icmp::kIpHeaderSize + 8 || quoted[0] >> 4 != 4) return std::nullopt;
  // The low four bits count 32-bit words: a first byte of 0x46 means a 24-byte header, so the
  // report must have at least 8 + 24 + 8 = 40 bytes.
  const size_t quotedHeader = static_cast<size_t>(quoted[0] & 0x0F) * 4;
  if (quotedHeader < icmp::kIpHeaderSize || mlen < 8 + quotedHeader + 8) return std::nullopt;
  if (quoted[9] != 1) return std::nullopt;  // ICMP
  const uint8_t* request = quoted + quotedHeader;
  const size_t requestLen = mlen - 8 - quotedHeader;
  const Sent* s = find(loadBe16(request + 4), loadBe16(request + 6), false, now);
  // Any router on the way may send a report, so its own source is not checked; the destination in
  // the quoted header is compared instead.
  if (!s || addressAt(quoted + 16) != s->destination) return std::nullopt;
  // The checksum covers the nonce; the data, as far as it is quoted, is it.
  if (std::memcmp(request, s->wireHeader, 8) != 0) return std::nullopt;
  // A router may quote as little as the 8 header bytes. Then this is 0 and the header comparison
  // above alone decides.
  const size_t quotedData = std::min(requestLen - 8, s->data.size());
  if (!echo_nonce::sameBytes(request + 8, s->data.data(), quotedData)) return std::nullopt;
  const size_t cut = echo_nonce::beyondPage(requestLen, s->data.size() - echo_nonce::kSize);
  Match out{s->endpoint, std::vector<uint8_t>(datagram, datagram + len - cut)};
  uint8_t* report = out.datagram.data() + at;
  if (cut > 0) {
    echo_nonce::shortenIp4(out.datagram.data(), at, cut);
    // The quoted header states the length of the whole request, not of the part quoted, so it
    // loses the full nonce size whatever `cut` is.
    echo_nonce::shortenIp4(report + 8, quotedHeader, echo_nonce::kSize);
  }
  std::memcpy(report + 8 + quotedHeader, s->faceHeader, 8);
  // The report's checksum covers the quote, so it is redone after the quoted header has been
  // replaced.
  redoChecksum(report, mlen - cut);
  answered(loadBe16(request + 6));
  return out;
}

std::optional<EchoBook::Match> EchoBook::match6(const uint8_t* message, size_t len,
                                                const uint8_t* source, Clock::time_point now) {
  if (message == nullptr || len < icmp6::kHeaderSize) return std::nullopt;
  const uint8_t type = message[0];
  if (type == icmp6::kEchoReply && message[1] == 0) {
    const Sent* s = find(loadBe16(message + 4), loadBe16(message + 6), true, now);
    if (!s || std::memcmp(source, s->destination6, 16) != 0) return std::nullopt;
    if (len - 8 != s->data.size() || !echo_nonce::sameBytes(message + 8, s->data.data(), len - 8))
      return std::nullopt;
    Match out{s->endpoint, std::vector<uint8_t>(message, message + len - echo_nonce::kSize)};
    std::memcpy(out.datagram.data() + 4, s->faceHeader + 4, 4);
    // An ICMPv6 checksum also covers both addresses, and the destination is not at hand here, so
    // the new sum is derived from the old message and the changed one.
    echo_nonce::mendChecksum6(message, len, out.datagram.data(), out.datagram.size());
    answered(loadBe16(message + 6));
    return out;
  }
  if (type != icmp6::kTimeExceeded && type != icmp6::kDestinationUnreachable) return std::nullopt;
  const icmp6::QuotedEcho quote = icmp6::quotedEcho(message, len);
  if (quote.offset == 0 || quote.offset % 2 != 0 || quote.offset + 8 > len) return std::nullopt;
  const uint8_t* request = message + quote.offset;
  const size_t requestLen = len - quote.offset;
  const Sent* s = find(loadBe16(request + 4), loadBe16(request + 6), true, now);
  if (!s || std::memcmp(quote.destination.data(), s->destination6, 16) != 0) return std::nullopt;
  // The quote's source is the address the request left from: with it the
  // checksum the kernel made is known, and it covers the nonce.
  icmp6::Address from{}, to{};
  // The quoted IPv6 header is taken to lie directly before the request, with its source at byte 8.
  // For a request at offset 48 that is 48 - 40 + 8, so bytes 16 to 31 of the message.
  std::memcpy(from.data(), message + quote.offset - icmp6::kIpv6HeaderSize + 8, 16);
  std::memcpy(to.data(), s->destination6, 16);
  std::vector<uint8_t> wire(s->wireHeader, s->wireHeader + 8);
  wire.insert(wire.end(), s->data.begin(), s->data.end());
  // The sum needs the whole request as sent, so it is computed over the stored copy and not over
  // the quote, which may be cut short.
  icmp::storeBe16(wire.data() + 2, icmp6::checksum(from, to, wire.data(), wire.size()));
  if (!echo_nonce::sameBytes(request, wire.data(), std::min(requestLen, wire.size())))
    return std::nullopt;
  std::vector<uint8_t> face(s->faceHeader, s->faceHeader + 8);
  // The endpoint's request as it would have been without the nonce; its checksum field is still
  // zero from `record6`, as the sum below needs.
  face.insert(face.end(), s->data.begin(), s->data.end() - echo_nonce::kSize);
  icmp::storeBe16(face.data() + 2, icmp6::checksum(from, to, face.data(), face.size()));
  const size_t cut = echo_nonce::beyondPage(requestLen, face.size() - 8);
  Match out{s->endpoint, std::vector<uint8_t>(message, message + len - cut)};
  if (cut > 0)
    echo_nonce::shortenIp6(out.datagram.data() + quote.offset - icmp6::kIpv6HeaderSize, cut);
  // Only the header is replaced, now with its checksum; the quoted data was already found equal to
  // what the endpoint sent.
  std::memcpy(out.datagram.data() + quote.offset, face.data(), 8);
  echo_nonce::mendChecksum6(message, len, out.datagram.data(), out.datagram.size());
  answered(loadBe16(request + 6));
  return out;
}

// A request counts once: whoever read its answer and sends it again, or
// has it quoted by another router, is not heard.
void EchoBook::answered(uint16_t sequence) { sent_.erase(sequence); }

}  // namespace platform::helper

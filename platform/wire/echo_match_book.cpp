#include "platform/wire/echo_match_book.h"

#include <algorithm>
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

std::vector<uint8_t> OwnEchoBook::outgoing(const uint8_t* message, size_t len,
                                           const echo_nonce::Nonce& nonce) const {
  std::vector<uint8_t> out;
  if (message != nullptr) out.assign(message, message + len);
  const uint8_t echo = ipv6_ ? icmp6::kEchoRequest : icmp::kEchoRequest;
  if (out.size() < 8 || out[0] != echo) return out;
  const size_t largest = ipv6_ ? kLargestData6 : kLargestData4;
  const size_t room = len - 8 < largest ? largest - (len - 8) : 0;
  out.insert(out.end(), nonce.begin(), nonce.begin() + std::min(echo_nonce::kSize, room));
  storeBe16(out.data() + 4, identifier_);
  storeBe16(out.data() + 6, next_);
  out[2] = out[3] = 0;
  if (!ipv6_) storeBe16(out.data() + 2, icmp::internetChecksum(out.data(), out.size()));
  return out;
}

void OwnEchoBook::record(const std::vector<uint8_t>& sent, const uint8_t* pageMessage,
                         size_t pageLen, const Address& destination, Clock::time_point now) {
  const uint8_t echo = ipv6_ ? icmp6::kEchoRequest : icmp::kEchoRequest;
  if (sent.size() < 8 || sent[0] != echo || pageMessage == nullptr || pageLen < 8 ||
      sent.size() < pageLen)
    return;
  expire(now);
  const uint16_t sequence = loadBe16(sent.data() + 6);
  Sent s{destination,           now, {}, {}, std::vector<uint8_t>(sent.begin() + 8, sent.end()),
         sent.size() - pageLen, {}};
  std::memcpy(s.wireHeader, sent.data(), 8);
  std::memcpy(s.pageHeader, pageMessage, 8);
  sent_.insert_or_assign(sequence, std::move(s));
  order_.emplace_back(sequence, now);
  while (sent_.size() > kMostKept && !order_.empty()) {
    const auto it = sent_.find(order_.front().first);
    if (it != sent_.end() && it->second.at == order_.front().second) sent_.erase(it);
    order_.pop_front();
  }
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

OwnEchoBook::Sent* OwnEchoBook::find(uint16_t sequence, Clock::time_point now, int reader) {
  const auto it = sent_.find(sequence);
  if (it == sent_.end() || now - it->second.at > kMatchWindow) return nullptr;
  const std::vector<int>& answered = it->second.answered;
  if (std::find(answered.begin(), answered.end(), reader) != answered.end()) return nullptr;
  return &it->second;
}

namespace {

// Whether the checksum a report quotes is that of the request as it left
// from the quote's source address: the nonce beyond the quote's end is in
// it. The request's own checksum field is zero in `wire`.
bool quotedChecksumHolds6(const uint8_t* request, const uint8_t* wireHeader,
                          const std::vector<uint8_t>& data, const OwnEchoBook::Address& to) {
  icmp6::Address from{};
  std::memcpy(from.data(), request - icmp6::kIpv6HeaderSize + 8, 16);
  std::vector<uint8_t> wire(wireHeader, wireHeader + 8);
  wire.insert(wire.end(), data.begin(), data.end());
  return icmp6::checksum(from, to, wire.data(), wire.size()) == loadBe16(request + 2);
}

}  // namespace

size_t OwnEchoBook::restore(uint8_t* answer, size_t len, const Address& source,
                            Clock::time_point now, int reader) {
  const Located l = locate(ipv6_, answer, len);
  if (!l.valid) return 0;
  uint8_t* m = answer + l.offset;
  const size_t mlen = len - l.offset;
  const size_t addressLen = ipv6_ ? 16 : 4;

  if (isEchoReply(ipv6_, m)) {
    if (loadBe16(m + 4) != identifier_) return 0;
    Sent* s = find(loadBe16(m + 6), now, reader);
    if (s == nullptr || std::memcmp(source.data(), s->destination.data(), addressLen) != 0)
      return 0;
    if (mlen - 8 != s->data.size() || !echo_nonce::sameBytes(m + 8, s->data.data(), s->data.size()))
      return 0;
    s->answered.push_back(reader);
    return restoreReply(answer, len, l.offset, *s);
  }

  const size_t q = quotedRequestAt(ipv6_, m, mlen);
  if (q == 0 || mlen - q < 8) return 0;
  const uint8_t* request = m + q;
  if (loadBe16(request + 4) != identifier_) return 0;
  Sent* s = find(loadBe16(request + 6), now, reader);
  if (s == nullptr) return 0;
  const uint8_t* quotedDestination = ipv6_ ? m + 8 + 24 : m + 8 + 16;
  if (std::memcmp(quotedDestination, s->destination.data(), addressLen) != 0) return 0;
  // The quote as it left: on IPv6 the kernel wrote the checksum, which is
  // checked below where the quote does not carry the whole nonce.
  for (size_t i = 0; i < 8; ++i) {
    if (ipv6_ && (i == 2 || i == 3)) continue;
    if (request[i] != s->wireHeader[i]) return 0;
  }
  const size_t quotedData = std::min(mlen - q - 8, s->data.size());
  if (!echo_nonce::sameBytes(request + 8, s->data.data(), quotedData)) return 0;
  if (ipv6_ && quotedData < s->data.size() &&
      !quotedChecksumHolds6(request, s->wireHeader, s->data, s->destination))
    return 0;
  s->answered.push_back(reader);
  return restoreReport(answer, len, l.offset, q, *s);
}

size_t OwnEchoBook::restoreReply(uint8_t* answer, size_t len, size_t at, Sent& s) {
  uint8_t* m = answer + at;
  const size_t mlen = len - at;
  const size_t kept = mlen - s.nonceLen;
  std::vector<uint8_t> before;
  if (ipv6_) before.assign(m, m + mlen);
  // Identifier and sequence number as the page sent them; type and code
  // stay the reply's own.
  std::memcpy(m + 4, s.pageHeader + 4, 4);
  if (ipv6_) {
    echo_nonce::mendChecksum6(before.data(), mlen, m, kept);
  } else {
    echo_nonce::shortenIp4(answer, at, s.nonceLen);
    redoChecksum(m, kept);
  }
  return len - s.nonceLen;
}

size_t OwnEchoBook::restoreReport(uint8_t* answer, size_t len, size_t at, size_t q, Sent& s) {
  uint8_t* m = answer + at;
  const size_t mlen = len - at;
  uint8_t* request = m + q;
  const size_t cut = echo_nonce::beyondPage(mlen - q, s.data.size() - s.nonceLen);
  std::vector<uint8_t> before;
  if (ipv6_) before.assign(m, m + mlen);
  // The quoted header tells the length of the request as it left: the
  // page's own.
  if (ipv6_)
    echo_nonce::shortenIp6(request - icmp6::kIpv6HeaderSize, s.nonceLen);
  else
    echo_nonce::shortenIp4(m + 8, q - 8, s.nonceLen);
  std::memcpy(request, s.pageHeader, 8);
  if (ipv6_) {
    echo_nonce::mendChecksum6(before.data(), mlen, m, mlen - cut);
  } else {
    if (cut > 0) echo_nonce::shortenIp4(answer, at, cut);
    redoChecksum(m, mlen - cut);
  }
  return len - cut;
}

}  // namespace platform

#include "platform/helper/echo_book.h"

#include <algorithm>
#include <cstring>

#include "platform/wire/echo_match.h"
#include "platform/wire/icmp_parse.h"

namespace platform::helper {
namespace {

using icmp::loadBe16;

void redoChecksum(uint8_t* message, size_t len) {
  message[2] = message[3] = 0;
  const uint16_t sum = icmp::internetChecksum(message, len);
  message[2] = static_cast<uint8_t>(sum >> 8);
  message[3] = static_cast<uint8_t>(sum);
}

uint32_t addressAt(const uint8_t* p) {
  uint32_t a;
  std::memcpy(&a, p, 4);
  return a;
}

}  // namespace

EchoBook::Request EchoBook::build(const EchoOrder& order) const {
  return Request{next_, buildEcho(identifier_, next_, order.data, order.dataLen)};
}

void EchoBook::record(const Request& request, uint16_t endpoint, uint32_t destination,
                      const EchoOrder& order, Clock::time_point now) {
  expire(now);
  Sent s{endpoint, destination, now, {}, {}, {}};
  std::memcpy(s.wireHeader, request.message.data(), 8);
  // The header the endpoint would have sent, checksum included.
  std::memcpy(s.faceHeader,
              buildEcho(order.identifier, order.sequence, order.data, order.dataLen).data(), 8);
  s.data.assign(request.message.begin() + 8, request.message.end());
  // Within the window a sequence number never comes round again (see the
  // limits); an old entry of the same number is past it.
  sent_.insert_or_assign(request.sequence, std::move(s));
  order_.emplace_back(request.sequence, now);
  next_ = static_cast<uint16_t>(request.sequence + 1);
}

void EchoBook::expire(Clock::time_point now) {
  while (!order_.empty() && now - order_.front().second > kMatchWindow) {
    const auto it = sent_.find(order_.front().first);
    if (it != sent_.end() && it->second.at == order_.front().second) sent_.erase(it);
    order_.pop_front();
  }
}

const EchoBook::Sent* EchoBook::find(uint16_t identifier, uint16_t sequence,
                                     Clock::time_point now) const {
  if (identifier != identifier_) return nullptr;
  const auto it = sent_.find(sequence);
  if (it == sent_.end() || now - it->second.at > kMatchWindow) return nullptr;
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
    const Sent* s = find(loadBe16(m + 4), loadBe16(m + 6), now);
    if (!s || addressAt(datagram + 12) != s->destination) return std::nullopt;
    if (mlen - 8 != s->data.size() || std::memcmp(m + 8, s->data.data(), s->data.size()) != 0)
      return std::nullopt;
    Match out{s->endpoint, std::vector<uint8_t>(datagram, datagram + len)};
    uint8_t* reply = out.datagram.data() + at;
    std::memcpy(reply + 4, s->faceHeader + 4, 4);
    redoChecksum(reply, mlen);
    return out;
  }

  if (type != icmp::kTimeExceeded && type != icmp::kDestinationUnreachable) return std::nullopt;
  const uint8_t* quoted = m + 8;
  if (mlen < 8 + icmp::kIpHeaderSize + 8 || quoted[0] >> 4 != 4) return std::nullopt;
  const size_t quotedHeader = static_cast<size_t>(quoted[0] & 0x0F) * 4;
  if (quotedHeader < icmp::kIpHeaderSize || mlen < 8 + quotedHeader + 8) return std::nullopt;
  if (quoted[9] != 1) return std::nullopt;  // ICMP
  const uint8_t* request = quoted + quotedHeader;
  const Sent* s = find(loadBe16(request + 4), loadBe16(request + 6), now);
  if (!s || addressAt(quoted + 16) != s->destination) return std::nullopt;
  if (std::memcmp(request, s->wireHeader, 8) != 0) return std::nullopt;
  Match out{s->endpoint, std::vector<uint8_t>(datagram, datagram + len)};
  uint8_t* report = out.datagram.data() + at;
  std::memcpy(report + 8 + quotedHeader, s->faceHeader, 8);
  redoChecksum(report, mlen);
  return out;
}

bool TokenBucket::take(Clock::time_point now) {
  const double elapsed = std::chrono::duration<double>(now - last_).count();
  last_ = now;
  tokens_ = std::min(burst_, tokens_ + elapsed * rate_);
  if (tokens_ < 1.0) return false;
  tokens_ -= 1.0;
  return true;
}

}  // namespace platform::helper

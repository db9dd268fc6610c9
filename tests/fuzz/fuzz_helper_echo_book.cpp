// What the helper's raw sockets read is matched against the requests it
// sent before it goes to any endpoint: the input records one request (IPv4
// or IPv6) and is then read as the datagram that came back, which may claim
// to answer it in any way and be cut anywhere.
//
//   0     1   family: even IPv4, odd IPv6
//   1     16  destination (IPv4: the first 4 bytes); an IPv6 answer's sender
//   17    2   the endpoint's identifier, 19 2 its sequence number
//   21    1   data length n (at most 64), then n bytes of data
//   22+n  ..  the datagram (IPv4, header first) or the ICMPv6 message
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "helper_echo_book_setup.h"
#include "platform/helper/echo_book.h"
#include "platform/wire/echo_nonce.h"

using platform::helper::Clock;
using platform::helper::EchoBook;
using namespace helper_echo_book_setup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 22) return 0;
  const bool v6 = data[0] & 1;
  const size_t n = data[21];
  if (n > platform::helper::kMaxEchoData || size < 22 + n) return 0;
  platform::helper::EchoOrder order;
  order.identifier = static_cast<uint16_t>(data[17] << 8 | data[18]);
  order.sequence = static_cast<uint16_t>(data[19] << 8 | data[20]);
  order.data = data + 22;
  order.dataLen = n;
  EchoBook book(kIdentifier, kFirstSequence, fixedNonce);
  const auto now = Clock::now();
  if (v6) {
    book.record6(book.build6(order), kEndpoint, data + 1, order, now);
  } else {
    uint32_t destination;
    std::memcpy(&destination, data + 1, 4);
    book.record(book.build(order), kEndpoint, destination, order, now);
  }
  // What matches is handed on without the nonce: a reply loses all of it,
  // a report as much of it as its quote holds.
  // An exact-size copy, so that any read past the end is caught.
  const std::vector<uint8_t> d(data + 22 + n, data + size);
  const auto match =
      v6 ? book.match6(d.data(), d.size(), data + 1, now) : book.match(d.data(), d.size(), now);
  if (match && (match->endpoint != kEndpoint || match->datagram.size() > d.size() ||
                match->datagram.size() + platform::echo_nonce::kSize < d.size()))
    __builtin_trap();
  return 0;
}

// The book fuzz_own_echo_book tests its input against, shared with the
// seed maker, which answers the requests booked here.
#pragma once

#include <cstdint>
#include <vector>

#include "net/echo_request.h"
#include "platform/wire/echo_match_book.h"
#include "platform/wire/echo_nonce.h"

namespace own_echo_book_setup {

constexpr uint16_t kIdentifier = 0x4E53;
// The numbers run over 0xFFFF within the booked requests.
constexpr uint16_t kFirstSequence = 0xFFFE;
constexpr int kRequests = 3;
inline const platform::OwnEchoBook::Address kDestination{10, 213, 4, 2};

// Books the page's requests; returns them as they went on the wire.
inline std::vector<std::vector<uint8_t>> bookRequests(
    platform::OwnEchoBook& book, platform::OwnEchoBook::Clock::time_point now) {
  const net::EchoRequest page = net::BuildEchoRequest(book.ipv6() ? 128 : 8);
  std::vector<std::vector<uint8_t>> sent;
  for (int i = 0; i < kRequests; ++i) {
    // A nonce the fuzzer can find; a real one is drawn at random.
    sent.push_back(book.outgoing(page.data(), page.size(), platform::echo_nonce::Nonce{}));
    book.record(sent.back(), page.data(), page.size(), kDestination, now);
  }
  return sent;
}

}  // namespace own_echo_book_setup

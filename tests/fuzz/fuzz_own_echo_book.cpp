// The book of an endpoint's own requests facing what the network sends: a
// few requests booked, then the input taken as an answer of either family.
// An answer that the book takes must come back no longer (without its
// nonce), and an IPv4 one with a checksum that holds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "own_echo_book_setup.h"
#include "platform/wire/echo_match_book.h"
#include "platform/wire/icmp_parse.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool ipv6 = data[0] & 1;
  using namespace own_echo_book_setup;
  OwnEchoBook book(ipv6, kIdentifier, kFirstSequence);
  const auto now = OwnEchoBook::Clock::now();
  bookRequests(book, now);

  std::vector<uint8_t> answer(data + 1, data + size);
  const size_t kept = book.restore(answer.data(), answer.size(), kDestination, now);
  if (kept == 0) return 0;
  // Never longer; a report loses its nonce and whatever its quote carried
  // past the request as it left, so it may come back shorter by more.
  if (kept > size - 1) __builtin_trap();
  if (!ipv6) {
    const size_t at = icmp::icmpOffset(answer.data(), kept);
    if (at == 0) __builtin_trap();
    if (icmp::internetChecksum(answer.data() + at, kept - at) != 0) __builtin_trap();
  }
  return 0;
}

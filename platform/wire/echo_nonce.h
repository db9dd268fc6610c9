// The value in an echo request that nobody else can predict: random bytes
// after the data the caller asked for. An answer counts only if it carries
// them back (an echo reply's data, or the quote of an error report, as far
// as it reaches, and through its checksum in any case), and each is taken
// off again before the answer is handed on, so that the caller sees what
// its own request would have got. For the helper's book and the window's
// own endpoints alike: draw a nonce per request (getrandom), send
// withNonce(data), and pass what comes back through the answer checks and
// the cuts below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::echo_nonce {

constexpr size_t kSize = 8;
using Nonce = std::array<uint8_t, kSize>;

// `data` (which may be null when `len` is 0) followed by `nonce`.
std::vector<uint8_t> withNonce(const uint8_t* data, size_t len, const Nonce& nonce);

// Whether the `len` bytes at `a` and `b` are equal, in a time that does not
// tell where they differ; true for len 0, whatever the pointers.
bool sameBytes(const uint8_t* a, const uint8_t* b, size_t len);

// The one's complement sum of `len` bytes, folded to 16 bits, as the
// Internet checksum adds them (an odd last byte padded with zero).
uint16_t onesSum(const uint8_t* data, size_t len);

// The ICMPv6 checksum at bytes 2-3 of `after` (`afterLen` bytes) made from
// that of `before`, which the kernel checked and whose pseudo-header we do
// not know in full: both messages travel between the same two addresses.
void mendChecksum6(const uint8_t* before, size_t beforeLen, uint8_t* after, size_t afterLen);

// An IPv4 header's checksum made afresh.
void redoIpChecksum(uint8_t* header, size_t headerLen);

// Takes `cut` bytes off what an IPv4 header's total length counts (its
// checksum redone), or an IPv6 header's payload length.
void shortenIp4(uint8_t* header, size_t headerLen, size_t cut);
void shortenIp6(uint8_t* header, size_t cut);

// How many bytes of a quoted request of `quotedLen` bytes (its 8-byte header
// included) lie beyond the `pageLen` bytes of data the caller sent: the
// part of the nonce that the quote reaches.
size_t beyondPage(size_t quotedLen, size_t pageLen);

}  // namespace platform::echo_nonce

/*
 * Puts a nonce behind echo data, compares bytes, and repairs lengths and checksums when a message
 * has changed size. The checksum work rests on one's complement sums, from which a part can be
 * taken out again, so a checksum carries over to a changed message. Nothing here keeps state, and
 * header sizes are not checked: callers must pass whole headers.
 */
#include "platform/wire/echo_nonce.h"

#include "platform/wire/icmp_parse.h"

namespace platform::echo_nonce {
namespace {

// One turn may not be enough, since adding the carry can carry again: 0x1FFFF becomes 0x10000,
// then 1.
uint16_t fold(uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(sum);
}

uint16_t plus(uint16_t a, uint16_t b) { return fold(uint32_t{a} + b); }
// Adding the inverted word subtracts it: 5 less 3 is 5 + 0xFFFC = 0x10001, which folds to 2.
uint16_t minus(uint16_t a, uint16_t b) { return plus(a, static_cast<uint16_t>(~b)); }

// The sum of a message with its checksum field taken as zero.
uint16_t sumWithoutChecksum(const uint8_t* m, size_t len) {
  return minus(onesSum(m, len), icmp::loadBe16(m + 2));
}

}  // namespace

std::vector<uint8_t> withNonce(const uint8_t* data, size_t len, const Nonce& nonce) {
  std::vector<uint8_t> out;
  out.reserve(len + kSize);
  if (len > 0) out.assign(data, data + len);
  out.insert(out.end(), nonce.begin(), nonce.end());
  return out;
}

bool sameBytes(const uint8_t* a, const uint8_t* b, size_t len) {
  uint8_t differ = 0;
  for (size_t i = 0; i < len; ++i) differ = static_cast<uint8_t>(differ | (a[i] ^ b[i]));
  return differ == 0;
}

uint16_t onesSum(const uint8_t* data, size_t len) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < len; i += 2) sum += icmp::loadBe16(data + i);
  if (len % 2 != 0) sum += static_cast<uint32_t>(data[len - 1]) << 8;
  return fold(sum);
}

// The inverted checksum of `before` is the sum of pseudo-header and message, so taking out the
// message's own sum leaves the pseudo-header's. Whatever `after` holds at bytes 2-3 is left out of
// its sum, so an old checksum there does no harm.
void mendChecksum6(const uint8_t* before, size_t beforeLen, uint8_t* after, size_t afterLen) {
  // What the pseudo-header added, less its length field, which changes.
  uint16_t pseudo = minus(static_cast<uint16_t>(~icmp::loadBe16(before + 2)),
                          sumWithoutChecksum(before, beforeLen));
  pseudo = minus(pseudo, static_cast<uint16_t>(beforeLen));
  pseudo = plus(pseudo, static_cast<uint16_t>(afterLen));
  const uint16_t sum = plus(pseudo, sumWithoutChecksum(after, afterLen));
  icmp::storeBe16(after + 2, static_cast<uint16_t>(~sum));
}

void redoIpChecksum(uint8_t* header, size_t headerLen) {
  // The sum below runs over the whole header, this field included, so the old value must go first.
  header[10] = header[11] = 0;
  icmp::storeBe16(header + 10, icmp::internetChecksum(header, headerLen));
}

void shortenIp4(uint8_t* header, size_t headerLen, size_t cut) {
  const uint16_t total = icmp::loadBe16(header + 2);
  icmp::storeBe16(header + 2, static_cast<uint16_t>(total >= cut ? total - cut : 0));
  redoIpChecksum(header, headerLen);
}

void shortenIp6(uint8_t* header, size_t cut) {
  const uint16_t payload = icmp::loadBe16(header + 4);
  icmp::storeBe16(header + 4, static_cast<uint16_t>(payload >= cut ? payload - cut : 0));
}

// With 20 bytes of page data, a quote of 33 bytes reaches 5 bytes into the nonce; one of 28 or
// fewer gives 0 instead of wrapping.
size_t beyondPage(size_t quotedLen, size_t pageLen) {
  return quotedLen > 8 + pageLen ? quotedLen - 8 - pageLen : 0;
}

}  // namespace platform::echo_nonce

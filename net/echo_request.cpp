/*
 * Builds the fixed ICMP echo message, filling in the type and checksum and leaving every other
 * byte zero.
 */
#include "net/echo_request.h"

#include <cstring>

namespace net {

int32_t IcmpChecksum(const uint16_t* words, int16_t count) {
  uint32_t sum = 0;
  for (int i = 0; i < count; ++i) sum += words[i];
  // The first fold can carry past 16 bits itself, so the next line folds once more.
  sum = (sum >> 16) + (sum & 0xFFFF);
  sum += sum >> 16;
  return static_cast<int32_t>(~sum & 0xFFFF);
}

EchoRequest BuildEchoRequest(int16_t type) {
  constexpr size_t kWords = 20 / 2;
  uint8_t header[20] = {};
  header[0] = static_cast<uint8_t>(type & 0xFF);

  // Words are read low byte first, whatever the host's byte order.
  uint16_t words[kEchoRequestSize / 2] = {};
  for (size_t k = 0; k < kWords; ++k)
    words[k] = static_cast<uint16_t>(header[2 * k] | (header[2 * k + 1] << 8));
  // For type 8 the only nonzero word is 0x0008, so the sum is 0xFFF7: header[2] gets 0xF7 and
  // header[3] 0xFF.
  const int32_t sum = IcmpChecksum(words, kWords);
  header[3] = static_cast<uint8_t>((sum & 0xFF00) / 256);
  header[2] = static_cast<uint8_t>(sum & 0xFF);

  EchoRequest out{};
  std::memcpy(out.data(), header, sizeof header);
  return out;
}

}  // namespace net

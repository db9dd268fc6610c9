#include <arpa/inet.h>

#include <cstdio>

#include "platform/socket_api.h"

namespace platform {

uint32_t inet_addr(const char* text) {
  if (text == nullptr) return 0xFFFFFFFFu;
  in_addr a{};
  // inet_aton takes the same short and octal forms as the sockets layer does.
  if (::inet_aton(text, &a) == 0) return 0xFFFFFFFFu;
  return a.s_addr;
}

const char* inet_ntoa(uint32_t addr) {
  thread_local char buf[16];
  const auto* b = reinterpret_cast<const uint8_t*>(&addr);
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return buf;
}

uint16_t(htons)(uint16_t value) {
  uint16_t out;
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
  __builtin_memcpy(&out, bytes, 2);
  return out;
}

}  // namespace platform

/*
 * Converts addresses and ports between text and network byte order, translating the contract's
 * family numbers to the platform's. Functions that return text write to a buffer of the calling
 * thread, so a result holds only until that thread calls the same function again.
 */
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

// The parentheses keep a macro named htons from expanding here. 0x1234 is stored as bytes 12 34 on
// a host of either byte order.
uint16_t(htons)(uint16_t value) {
  uint16_t out;
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
  __builtin_memcpy(&out, bytes, 2);
  return out;
}

int32_t inet_pton(int32_t af, const char* text, void* addr) {
  if (text == nullptr || addr == nullptr) return 0;
  if (af == AF_INET_) return ::inet_pton(AF_INET, text, addr) == 1 ? 1 : 0;
  if (af == AF_INET6_) return ::inet_pton(AF_INET6, text, addr) == 1 ? 1 : 0;
  return 0;
}

const char* inet_ntop(int32_t af, const void* addr) {
  thread_local char buf[INET6_ADDRSTRLEN];
  buf[0] = '\0';
  if (addr == nullptr) return buf;
  if (af == AF_INET_) ::inet_ntop(AF_INET, addr, buf, sizeof buf);
  if (af == AF_INET6_) ::inet_ntop(AF_INET6, addr, buf, sizeof buf);
  return buf;
}

}  // namespace platform

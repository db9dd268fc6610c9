/*
 * Converts watch addresses between text and raw network-order bytes, through the platform layer's
 * inet_pton and inet_ntop.
 */
#include "net/watch_address.h"

#include <cstring>

#include "platform/socket_api.h"

namespace net {

std::string WatchAddress::text() const {
  if (family == 0) return {};
  const char* t = platform::inet_ntop(family, bytes.data());
  return t ? std::string(t) : std::string();
}

std::optional<WatchAddress> parseWatchAddress(const std::string& text) {
  WatchAddress a;
  for (const int32_t family : {platform::AF_INET_, platform::AF_INET6_}) {
    if (platform::inet_pton(family, text.c_str(), a.bytes.data()) == 1) {
      a.family = family;
      return a;
    }
  }
  return std::nullopt;
}

WatchAddress ipv4WatchAddress(uint32_t networkOrder) {
  WatchAddress a;
  a.family = platform::AF_INET_;
  // The value is already in network order, so a plain copy fills bytes[0] to bytes[3]; the other
  // twelve stay zero.
  std::memcpy(a.bytes.data(), &networkOrder, 4);
  return a;
}

}  // namespace net

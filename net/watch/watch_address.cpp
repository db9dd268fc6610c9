/*
 * Turns address text or a raw IPv4 number into a WatchAddress, and back into text.
 */
#include "net/watch/watch_address.h"

#include <cstring>

#include "net/host_text.h"
#include "platform/socket_api.h"

namespace net {

// The zone is not part of the text, since only the bytes are passed on.
std::string WatchAddress::text() const {
  if (family == 0) return {};
  const char* t = platform::inet_ntop(family, bytes.data());
  return t ? std::string(t) : std::string();
}

std::optional<WatchAddress> parseWatchAddress(const std::string& text) {
  const auto literal = addressLiteral(text);
  if (!literal) return std::nullopt;
  const platform::SockAddrInet a = unmapped(literal->address);
  WatchAddress w;
  if (a.si_family == platform::AF_INET_) {
    w.family = platform::AF_INET_;
    // The other twelve bytes stay zero, which sameHost needs because it compares all sixteen.
    std::memcpy(w.bytes.data(), a.Ipv4.sin_addr, 4);
  } else {
    w.family = platform::AF_INET6_;
    std::memcpy(w.bytes.data(), a.Ipv6.sin6_addr, 16);
    w.scope = a.Ipv6.sin6_scope_id;
  }
  return w;
}

WatchAddress ipv4WatchAddress(uint32_t networkOrder) {
  WatchAddress a;
  a.family = platform::AF_INET_;
  // Copied as it lies in memory, without swapping: the first byte in memory is the address's
  // first.
  std::memcpy(a.bytes.data(), &networkOrder, 4);
  return a;
}

}  // namespace net

/*
 * Builds an IPv4 socket address from dotted text.
 */
#include "net/socket_address.h"

#include <cstring>

#include "platform/socket_api.h"

namespace net {

platform::SockAddrIn ipv4Address(const std::string& dotted, uint16_t port) {
  platform::SockAddrIn a{};
  a.sin_family = static_cast<int16_t>(platform::AF_INET_);
  a.sin_port = (platform::htons)(port);
  // inet_addr already gives network byte order, so the bytes are copied unswapped.
  const uint32_t addr = platform::inet_addr(dotted.c_str());
  std::memcpy(a.sin_addr, &addr, 4);
  return a;
}

}  // namespace net

// What a typed host text is: an address to use as it stands, or a name for
// the resolver. Only a complete address literal is an address; a text that
// merely starts like one (`123.dept.test`, `1234host`, `10.0`) is a name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace net {

struct AddressLiteral {
  platform::SockAddrInet address{};  // port 0; an IPv6 zone given by number is its scope id
  std::string zone;                  // the zone as typed after '%', empty when none
  std::string text;                  // how the address is shown (see addressText)
};

// A complete IPv4 dotted address (as inet_pton reads it), or an IPv6
// address in any standard text form, with or without brackets, with an
// optional zone (`fe80::1%eth0`). An IPv4-mapped address (`::ffff:10.0.0.1`)
// is the IPv4 address it holds.
std::optional<AddressLiteral> addressLiteral(std::string_view text);

// Dotted IPv4, or IPv6 in the RFC 5952 form followed by "%" and the zone:
// `zone` when one is given, else the scope id when it is not 0.
std::string addressText(const platform::SockAddrInet& address, const std::string& zone = {});

// The socket address of an IPv4 or IPv6 address in network byte order.
platform::SockAddrInet ipv4SockAddr(const uint8_t (&bytes)[4]);
platform::SockAddrInet ipv6SockAddr(const uint8_t (&bytes)[16], uint32_t scopeId = 0);

// Whether two addresses are the same host: family, bytes and scope id.
bool sameAddress(const platform::SockAddrInet& a, const platform::SockAddrInet& b);

// An IPv4-mapped IPv6 address as the IPv4 address it holds; any other
// address unchanged.
platform::SockAddrInet unmapped(const platform::SockAddrInet& address);

}  // namespace net

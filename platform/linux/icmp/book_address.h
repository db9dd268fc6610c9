// An address as the book of an endpoint's own requests keeps it.
#pragma once

#include <cstring>

#include "platform/linux/ip_address.h"
#include "platform/wire/echo_match_book.h"

namespace platform {

inline OwnEchoBook::Address bookAddress(const IpAddress& a) {
  OwnEchoBook::Address out{};
  std::memcpy(out.data(), a.bytes, a.isIpv6() ? 16 : 4);
  return out;
}

}  // namespace platform

#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace net {

// An IPv4 socket address for dotted text, the port in host order.
platform::SockAddrIn ipv4Address(const std::string& dotted, uint16_t port = 0);

}  // namespace net

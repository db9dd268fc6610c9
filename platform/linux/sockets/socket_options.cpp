/*
 * Translates an option's level and name from the callers' numbering to Linux's by searching a
 * fixed table. A pair without a row yields known = false, which must be tested before the other
 * fields are used.
 */
#include "platform/linux/sockets/socket_options.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace platform {
namespace {

struct Mapping {
  int32_t level, name;  // as the callers number them
  int linuxLevel, linuxName;
};

// Options whose value is a plain 32-bit integer on both sides.
constexpr Mapping kOptions[] = {
    {0xFFFF, 0x0001, SOL_SOCKET, SO_DEBUG},
    {0xFFFF, 0x0004, SOL_SOCKET, SO_REUSEADDR},
    {0xFFFF, 0x0008, SOL_SOCKET, SO_KEEPALIVE},
    {0xFFFF, 0x0010, SOL_SOCKET, SO_DONTROUTE},
    {0xFFFF, 0x0020, SOL_SOCKET, SO_BROADCAST},
    {0xFFFF, 0x0100, SOL_SOCKET, SO_OOBINLINE},
    {0xFFFF, 0x1001, SOL_SOCKET, SO_SNDBUF},
    {0xFFFF, 0x1002, SOL_SOCKET, SO_RCVBUF},
    {0, 3, IPPROTO_IP, IP_TOS},
    {0, 4, IPPROTO_IP, IP_TTL},
    {6, 1, IPPROTO_TCP, TCP_NODELAY},
};

}  // namespace

LinuxOption linuxOption(int32_t level, int32_t optname) {
  // Both numbers must match, since names repeat across levels: 1 is SO_DEBUG at 0xFFFF but
  // TCP_NODELAY at 6.
  for (const auto& m : kOptions)
    if (m.level == level && m.name == optname) return LinuxOption{true, m.linuxLevel, m.linuxName};
  return LinuxOption{};
}

}  // namespace platform

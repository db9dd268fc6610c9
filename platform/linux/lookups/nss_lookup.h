// Host and service lookups through the system's name service switch, shared
// by the blocking and the asynchronous calls. Results come back as plain
// records; errors in the sockets numbering.
#pragma once

#include <cstdint>

#include "platform/linux/lookups/local_host.h"
#include "platform/wire/host_record.h"

namespace platform {

// 0 or the error (11001..11004, 10055). The local host's own name yields
// its interface addresses (see local_host.h).
int32_t lookupHostByName(const char* name, HostData* out);
int32_t lookupHostByAddr(const Ipv4& addr, HostData* out);
int32_t lookupHostByAddr6(const std::array<uint8_t, 16>& addr, HostData* out);
// Every address of a name or address text, both families, in the
// resolver's order, each once, with the canonical name.
int32_t lookupAddrInfo(const char* name, AddrInfoData* out);
// `portNetOrder` as the callers pass it; proto may be null for any.
int32_t lookupServiceByPort(uint16_t portNetOrder, const char* proto, ServData* out);

}  // namespace platform

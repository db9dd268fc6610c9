// Packing of host and service records into a caller's reply area, the way
// the asynchronous lookups hand them over: the record at the start of the
// area, and every name, list and address it points to behind it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

struct HostData {
  std::string name;
  std::vector<std::string> aliases;
  std::vector<std::array<uint8_t, 4>> addresses;
  // A record of IPv6 addresses (a reverse lookup of one) has these instead:
  // when the list is not empty the record's type is AF_INET6_ and
  // `addresses` is not packed.
  std::vector<std::array<uint8_t, 16>> addresses6;
};

struct ServData {
  std::string name;
  std::vector<std::string> aliases;
  uint16_t portNetOrder = 0;
  std::string proto;
};

// Every address of a name, of either family, in the resolver's order.
struct AddrInfoData {
  std::string canonName;
  std::vector<SockAddrInet> addresses;
};

// Bytes the packed record needs, including alignment padding.
size_t packedSize(const HostData& host);
size_t packedSize(const ServData& serv);
size_t packedSize(const AddrInfoData& info);

// Both return false, and write nothing at all, when the record does not fit
// in buflen bytes or buf is not aligned for pointers.
bool packHostEnt(const HostData& host, char* buf, int32_t buflen);
bool packServEnt(const ServData& serv, char* buf, int32_t buflen);
// An AddrInfoRecord, its addresses and then its name.
bool packAddrInfo(const AddrInfoData& info, char* buf, int32_t buflen);
// The same with only as many leading addresses as fit in buflen bytes.
AddrInfoData fittingAddrInfo(const AddrInfoData& info, int32_t buflen);

}  // namespace platform

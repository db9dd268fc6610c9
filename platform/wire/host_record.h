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
};

struct ServData {
  std::string name;
  std::vector<std::string> aliases;
  uint16_t portNetOrder = 0;
  std::string proto;
};

// Bytes the packed record needs, including alignment padding.
size_t packedSize(const HostData& host);
size_t packedSize(const ServData& serv);

// Both return false, and write nothing at all, when the record does not fit
// in buflen bytes or buf is not aligned for pointers.
bool packHostEnt(const HostData& host, char* buf, int32_t buflen);
bool packServEnt(const ServData& serv, char* buf, int32_t buflen);

}  // namespace platform

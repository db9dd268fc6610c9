// Packing a host or service record into the caller's reply area, the way a
// lookup's answer is handed over. The area ends exactly where the caller said
// it does, so any write past it is caught, and a refusal must leave it as it
// was.
//
// Input: flags (bit 0 service record, bits 1-3 misalignment of the area,
// bit 4 a negative length), the area's length (two bytes, little endian),
// then for a host the number of addresses, their four bytes each, and the
// name and aliases separated by '\n'; for a service the port (two bytes) and
// name, protocol and aliases separated by '\n'.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/wire/host_record.h"

namespace {

constexpr char kFill = static_cast<char>(0xA5);

std::vector<std::string> fields(const uint8_t* data, size_t size) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      out.emplace_back();
    } else {
      out.back().push_back(static_cast<char>(data[i]));
    }
  }
  return out;
}

bool inside(const void* p, size_t n, const char* area, size_t len) {
  const auto* c = static_cast<const char*>(p);
  return c >= area && c <= area + len && n <= static_cast<size_t>(area + len - c);
}

bool holds(const char* s, const std::string& expected, const char* area, size_t len) {
  return inside(s, expected.size() + 1, area, len) &&
         std::memcmp(s, expected.c_str(), expected.size() + 1) == 0;
}

bool listHolds(char* const* list, const std::vector<std::string>& expected, const char* area,
               size_t len) {
  if (!inside(list, (expected.size() + 1) * sizeof(char*), area, len)) return false;
  for (size_t i = 0; i < expected.size(); ++i)
    if (!holds(list[i], expected[i], area, len)) return false;
  return list[expected.size()] == nullptr;
}

bool untouched(const char* from, const char* to) {
  for (const char* p = from; p < to; ++p)
    if (*p != kFill) return false;
  return true;
}

bool hostRecordHolds(const platform::HostData& host, const char* area, size_t len) {
  const auto* e = reinterpret_cast<const platform::HostEnt*>(area);
  if (!holds(e->h_name, host.name, area, len) || !listHolds(e->h_aliases, host.aliases, area, len))
    return false;
  if (e->h_addrtype != platform::AF_INET_ || e->h_length != 4) return false;
  if (!inside(e->h_addr_list, (host.addresses.size() + 1) * sizeof(char*), area, len)) return false;
  for (size_t i = 0; i < host.addresses.size(); ++i)
    if (!inside(e->h_addr_list[i], 4, area, len) ||
        std::memcmp(e->h_addr_list[i], host.addresses[i].data(), 4) != 0)
      return false;
  return e->h_addr_list[host.addresses.size()] == nullptr;
}

bool servRecordHolds(const platform::ServData& serv, const char* area, size_t len) {
  const auto* e = reinterpret_cast<const platform::ServEnt*>(area);
  return holds(e->s_name, serv.name, area, len) && holds(e->s_proto, serv.proto, area, len) &&
         listHolds(e->s_aliases, serv.aliases, area, len) &&
         static_cast<uint16_t>(e->s_port) == serv.portNetOrder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const bool service = data[0] & 1;
  const size_t misalign = (data[0] >> 1) & 7;
  const bool negative = data[0] & 16;
  const size_t len = negative ? 0 : static_cast<size_t>(data[1] | data[2] << 8);
  const int32_t buflen =
      negative ? -static_cast<int32_t>(data[1] | data[2] << 8) - 1 : static_cast<int32_t>(len);
  data += 3;
  size -= 3;

  // new[] aligns for any object, so the area is aligned for pointers exactly
  // when misalign is 0, and it ends where the allocation ends.
  std::unique_ptr<char[]> storage(new char[misalign + len]);
  char* area = storage.get() + misalign;
  std::memset(storage.get(), kFill, misalign + len);

  size_t need = 0;
  bool packed = false;
  bool holdsRecord = false;
  if (service) {
    if (size < 2) return 0;
    platform::ServData serv;
    serv.portNetOrder = static_cast<uint16_t>(data[0] << 8 | data[1]);
    std::vector<std::string> f = fields(data + 2, size - 2);
    serv.name = f[0];
    if (f.size() > 1) serv.proto = f[1];
    if (f.size() > 2) serv.aliases.assign(f.begin() + 2, f.end());
    need = platform::packedSize(serv);
    packed = platform::packServEnt(serv, area, buflen);
    holdsRecord = packed && servRecordHolds(serv, area, len);
  } else {
    if (size < 1) return 0;
    platform::HostData host;
    const size_t count = data[0] % 32;
    size_t at = 1;
    for (size_t i = 0; i < count && at + 4 <= size; ++i, at += 4)
      host.addresses.push_back({data[at], data[at + 1], data[at + 2], data[at + 3]});
    std::vector<std::string> f = fields(data + at, size - at);
    host.name = f[0];
    host.aliases.assign(f.begin() + 1, f.end());
    need = platform::packedSize(host);
    packed = platform::packHostEnt(host, area, buflen);
    holdsRecord = packed && hostRecordHolds(host, area, len);
  }

  const bool fits = !negative && misalign == 0 && need <= len;
  if (packed != fits) __builtin_trap();
  if (packed && !holdsRecord) __builtin_trap();
  // Nothing is written past the size the record says it needs, and nothing
  // at all when the record is refused.
  if (!untouched(packed ? area + need : storage.get(), area + len)) __builtin_trap();
  return 0;
}

/*
 * Copies a host record in two steps: its parts are gathered into a HostData, which is then packed
 * into the caller's storage.
 */
#include "net/host_record_copy.h"

#include <array>
#include <cstring>

#include "platform/wire/host_record.h"

namespace net {
namespace {

platform::HostData dataOf(const platform::HostEnt& host) {
  platform::HostData data;
  if (host.h_name != nullptr) data.name = host.h_name;
  for (char** alias = host.h_aliases; alias != nullptr && *alias != nullptr; ++alias)
    data.aliases.emplace_back(*alias);
  // With another length, such as 16 for IPv6, the address list stays empty.
  if (host.h_length == 4)
    for (char** addr = host.h_addr_list; addr != nullptr && *addr != nullptr; ++addr) {
      std::array<uint8_t, 4> bytes;
      std::memcpy(bytes.data(), *addr, 4);
      data.addresses.push_back(bytes);
    }
  return data;
}

}  // namespace

platform::HostEnt* copyHostRecord(const platform::HostEnt& record, std::vector<char*>& storage) {
  const platform::HostData data = dataOf(record);
  // Rounds up to whole pointers: with 8-byte pointers, 61 packed bytes take (61 + 7) / 8 = 8
  // words.
  const size_t words = (platform::packedSize(data) + sizeof(char*) - 1) / sizeof(char*);
  storage.assign(words, nullptr);
  auto* area = reinterpret_cast<char*>(storage.data());
  platform::packHostEnt(data, area, static_cast<int32_t>(words * sizeof(char*)));
  return reinterpret_cast<platform::HostEnt*>(area);
}

}  // namespace net

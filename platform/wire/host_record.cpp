/*
 * Packs lookup results into one caller buffer: the record first, then its pointer lists, then
 * addresses and strings. Each pack function compares packedSize() with the buffer before writing,
 * so a false return leaves the buffer untouched. The arena does not check bounds itself, so a
 * change to a layout must be made in the matching packedSize() as well. The stored pointers lead
 * into the buffer, which must not be moved afterwards.
 */
#include "platform/wire/host_record.h"

#include <cstring>

namespace platform {
namespace {

constexpr size_t kPtr = sizeof(char*);

// With 8-byte pointers 13 becomes 16, and 16 stays 16.
size_t alignUp(size_t n) { return (n + kPtr - 1) / kPtr * kPtr; }

size_t stringsSize(const std::vector<std::string>& list) {
  size_t n = 0;
  for (const auto& s : list) n += s.size() + 1;
  return n;
}

// Lays out pointer lists first (aligned), then raw bytes, inside one area.
class Arena {
 public:
  Arena(char* base, size_t used) : base_(base), used_(used) {}
  char** list(size_t entries) {
    // Padding added here is not counted by packedSize(). Lists must be reserved before any bytes,
    // while the position is still aligned and no padding arises.
    used_ = alignUp(used_);
    auto* p = reinterpret_cast<char**>(base_ + used_);
    used_ += entries * kPtr;
    return p;
  }
  char* bytes(const void* src, size_t n) {
    char* p = base_ + used_;
    std::memcpy(p, src, n);
    used_ += n;
    return p;
  }
  char* string(const std::string& s) { return bytes(s.c_str(), s.size() + 1); }

 private:
  char* base_;
  size_t used_;
};

bool usable(const char* buf, int32_t buflen, size_t need) {
  if (buf == nullptr || buflen < 0) return false;
  // Offsets are aligned relative to the base, so the pointers in the buffer are aligned only if
  // the base is.
  if (reinterpret_cast<uintptr_t>(buf) % alignof(char*) != 0) return false;
  return need <= static_cast<size_t>(buflen);
}

// The addresses a record packs and their length.
struct PackedAddresses {
  std::vector<const uint8_t*> bytes;
  size_t length;
};

// A record holds one address length, so a single IPv6 address is enough to leave out the IPv4
// ones. The pointers lead into `host`, which must outlive the result.
PackedAddresses packedAddresses(const HostData& host) {
  PackedAddresses out{{}, host.addresses6.empty() ? 4u : 16u};
  if (host.addresses6.empty())
    for (const auto& a : host.addresses) out.bytes.push_back(a.data());
  else
    for (const auto& a : host.addresses6) out.bytes.push_back(a.data());
  return out;
}

}  // namespace

// With 8-byte pointers, a one-letter name with one IPv4 address and no aliases takes 32 for the
// record, 8 and 16 for the two null-ended lists, 4 for the address and 2 for the name: 62 bytes.
size_t packedSize(const HostData& host) {
  const PackedAddresses addresses = packedAddresses(host);
  size_t n = alignUp(sizeof(HostEnt));
  n += (host.aliases.size() + 1) * kPtr;
  n += (addresses.bytes.size() + 1) * kPtr;
  n += addresses.bytes.size() * addresses.length;
  n += host.name.size() + 1 + stringsSize(host.aliases);
  return n;
}

size_t packedSize(const ServData& serv) {
  size_t n = alignUp(sizeof(ServEnt));
  n += (serv.aliases.size() + 1) * kPtr;
  n += serv.name.size() + 1 + serv.proto.size() + 1 + stringsSize(serv.aliases);
  return n;
}

bool packHostEnt(const HostData& host, char* buf, int32_t buflen) {
  if (!usable(buf, buflen, packedSize(host))) return false;
  Arena arena(buf, alignUp(sizeof(HostEnt)));
  char** aliases = arena.list(host.aliases.size() + 1);
  const PackedAddresses addresses = packedAddresses(host);
  // Both lists are reserved before the first address is copied, because 4-byte addresses would
  // leave the position unaligned.
  char** addrs = arena.list(addresses.bytes.size() + 1);
  for (size_t i = 0; i < addresses.bytes.size(); ++i)
    addrs[i] = arena.bytes(addresses.bytes[i], addresses.length);
  addrs[addresses.bytes.size()] = nullptr;
  char* name = arena.string(host.name);
  for (size_t i = 0; i < host.aliases.size(); ++i) aliases[i] = arena.string(host.aliases[i]);
  aliases[host.aliases.size()] = nullptr;

  auto* ent = reinterpret_cast<HostEnt*>(buf);
  ent->h_name = name;
  ent->h_aliases = aliases;
  ent->h_addrtype = static_cast<int16_t>(addresses.length == 4 ? AF_INET_ : AF_INET6_);
  ent->h_length = static_cast<int16_t>(addresses.length);
  ent->h_addr_list = addrs;
  return true;
}

bool packServEnt(const ServData& serv, char* buf, int32_t buflen) {
  if (!usable(buf, buflen, packedSize(serv))) return false;
  Arena arena(buf, alignUp(sizeof(ServEnt)));
  char** aliases = arena.list(serv.aliases.size() + 1);
  char* name = arena.string(serv.name);
  char* proto = arena.string(serv.proto);
  for (size_t i = 0; i < serv.aliases.size(); ++i) aliases[i] = arena.string(serv.aliases[i]);
  aliases[serv.aliases.size()] = nullptr;

  auto* ent = reinterpret_cast<ServEnt*>(buf);
  ent->s_name = name;
  ent->s_aliases = aliases;
  // The cast keeps the 16 bits as they are; values above 32767 merely read as negative.
  ent->s_port = static_cast<int16_t>(serv.portNetOrder);
  ent->s_proto = proto;
  return true;
}

size_t packedSize(const AddrInfoData& info) {
  return alignUp(sizeof(AddrInfoRecord)) + info.addresses.size() * sizeof(SockAddrInet) +
         info.canonName.size() + 1;
}

bool packAddrInfo(const AddrInfoData& info, char* buf, int32_t buflen) {
  if (!usable(buf, buflen, packedSize(info))) return false;
  Arena arena(buf, alignUp(sizeof(AddrInfoRecord)));
  // An empty list reserves nothing and yields the aligned position where the loop then places the
  // addresses back to back.
  auto* addresses = reinterpret_cast<SockAddrInet*>(arena.list(0));
  for (const SockAddrInet& a : info.addresses) arena.bytes(&a, sizeof a);
  char* name = arena.string(info.canonName);
  auto* record = reinterpret_cast<AddrInfoRecord*>(buf);
  record->canonName = name;
  record->count = static_cast<int32_t>(info.addresses.size());
  record->addresses = addresses;
  return true;
}

// Keeps the longest leading run of addresses that fits with the name. With 8-byte pointers and a
// one-letter name, the base is 26 bytes and each address adds 28, so 90 bytes hold two (82). The
// name alone is not tested, so packAddrInfo() can still refuse a result without addresses.
AddrInfoData fittingAddrInfo(const AddrInfoData& info, int32_t buflen) {
  AddrInfoData out{info.canonName, {}};
  for (const SockAddrInet& a : info.addresses) {
    out.addresses.push_back(a);
    if (buflen < 0 || packedSize(out) > static_cast<size_t>(buflen)) {
      out.addresses.pop_back();
      break;
    }
  }
  return out;
}

}  // namespace platform

#include "platform/wire/host_record.h"

#include <cstring>

namespace platform {
namespace {

constexpr size_t kPtr = sizeof(char*);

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
  if (reinterpret_cast<uintptr_t>(buf) % alignof(char*) != 0) return false;
  return need <= static_cast<size_t>(buflen);
}

}  // namespace

size_t packedSize(const HostData& host) {
  size_t n = alignUp(sizeof(HostEnt));
  n += (host.aliases.size() + 1) * kPtr;
  n += (host.addresses.size() + 1) * kPtr;
  n += host.addresses.size() * 4;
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
  char** addrs = arena.list(host.addresses.size() + 1);
  for (size_t i = 0; i < host.addresses.size(); ++i)
    addrs[i] = arena.bytes(host.addresses[i].data(), 4);
  addrs[host.addresses.size()] = nullptr;
  char* name = arena.string(host.name);
  for (size_t i = 0; i < host.aliases.size(); ++i) aliases[i] = arena.string(host.aliases[i]);
  aliases[host.aliases.size()] = nullptr;

  auto* ent = reinterpret_cast<HostEnt*>(buf);
  ent->h_name = name;
  ent->h_aliases = aliases;
  ent->h_addrtype = AF_INET_;
  ent->h_length = 4;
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
  ent->s_port = static_cast<int16_t>(serv.portNetOrder);
  ent->s_proto = proto;
  return true;
}

}  // namespace platform

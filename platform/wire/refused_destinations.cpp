#include "platform/wire/refused_destinations.h"

#include <arpa/inet.h>

#include <cstring>

#include "platform/wire/icmp_helper_protocol.h"

namespace platform::destinations {
namespace {

bool isLinkLocal(const uint8_t* a) { return a[0] == 0xFE && (a[1] & 0xC0) == 0x80; }

// Whether `a` lies in the first `prefix` bits of `net`.
bool inPrefix(const uint8_t* a, const std::array<uint8_t, 16>& net, unsigned prefix) {
  const unsigned bytes = prefix / 8, bits = prefix % 8;
  if (std::memcmp(a, net.data(), bytes) != 0) return false;
  if (bits == 0) return true;
  const auto mask = static_cast<uint8_t>(0xFF << (8 - bits));
  return (a[bytes] & mask) == (net[bytes] & mask);
}

bool zeroFrom(const uint8_t* a, unsigned prefix) {
  for (unsigned bit = prefix; bit < 128; ++bit)
    if (a[bit / 8] & (0x80 >> (bit % 8))) return false;
  return true;
}

uint32_t embedded(const uint8_t* at) {
  uint32_t v4;
  std::memcpy(&v4, at, 4);
  return v4;
}

}  // namespace

bool isRefused4(uint32_t address, const LocalNetworks& nets) {
  if (helper::isRefusedDestination(address, nets.broadcasts.data(), nets.broadcasts.size()))
    return true;
  for (const Network4& n : nets.networks4) {
    if (ntohl(n.mask) >= 0xFFFFFFFEu) continue;
    if (address == (n.address & n.mask) || address == (n.address | ~n.mask)) return true;
  }
  return false;
}

bool isRefused6(const uint8_t* address, uint32_t zone, const LocalNetworks& nets) {
  if (helper::isRefusedDestination6(address)) return true;
  if (isLinkLocal(address) && zone == 0) return true;
  for (const Network6& n : nets.networks6)
    if (n.prefix < 127 && inPrefix(address, n.address, n.prefix) && zeroFrom(address, n.prefix))
      return true;
  static const uint8_t kNat64[12] = {0, 0x64, 0xFF, 0x9B};
  if (address[0] == 0x20 && address[1] == 0x02) return isRefused4(embedded(address + 2), nets);
  if (std::memcmp(address, kNat64, 12) == 0) return isRefused4(embedded(address + 12), nets);
  return false;
}

bool isLocal4(uint32_t address, const LocalNetworks& nets) {
  for (const Network4& n : nets.networks4) {
    if (address == n.address) return true;
    if (n.loopback && (address & n.mask) == (n.address & n.mask)) return true;
  }
  return false;
}

bool isLocal6(const uint8_t* address, uint32_t zone, const LocalNetworks& nets) {
  for (const Network6& n : nets.networks6) {
    if (std::memcmp(address, n.address.data(), 16) != 0) continue;
    if (!isLinkLocal(address) || zone == n.zone) return true;
  }
  return false;
}

}  // namespace platform::destinations

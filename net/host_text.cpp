/*
 * Turns typed text into socket addresses and back into display text. addressLiteral tries the
 * whole text as IPv4, then takes off brackets and a zone and tries IPv6. The byte arrays that
 * inet_pton fills go through ipv4SockAddr or ipv6SockAddr, and addressText writes the result in
 * its shown form. A mapped IPv6 address is folded to IPv4 on the way, so the rest of the program
 * meets one form of it. Nothing here keeps state or asks a resolver.
 */
#include "net/host_text.h"

#include <cstring>

#include "platform/socket_api.h"

namespace net {
namespace {

constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
// Longer than any interface name or scope number.
constexpr size_t kMostZone = 64;

bool isMapped(const uint8_t (&bytes)[16]) {
  return std::memcmp(bytes, kMappedPrefix, sizeof kMappedPrefix) == 0;
}

// A zone of digits alone is the scope id itself.
std::optional<uint32_t> scopeNumber(std::string_view zone) {
  // Nine digits at most keep the sum within 32 bits: 999999999 fits, while ten digits could
  // overflow.
  if (zone.empty() || zone.size() > 9) return std::nullopt;
  uint32_t n = 0;
  for (const char c : zone) {
    if (c < '0' || c > '9') return std::nullopt;
    // For "12" n goes 0, 1, 12.
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  return n;
}

bool plainZone(std::string_view zone) {
  if (zone.empty() || zone.size() > kMostZone) return false;
  // The cast makes bytes of 0x80 and above compare as large values, so UTF-8 zones pass and only
  // blanks, control characters and the listed marks are refused.
  for (const char c : zone)
    if (static_cast<unsigned char>(c) <= ' ' || c == '%' || c == '[' || c == ']' || c == '/')
      return false;
  return true;
}

}  // namespace

platform::SockAddrInet ipv4SockAddr(const uint8_t (&bytes)[4]) {
  // Zeroing first leaves the port 0 and the unused bytes defined.
  platform::SockAddrInet a{};
  a.Ipv4.sin_family = platform::AF_INET_;
  std::memcpy(a.Ipv4.sin_addr, bytes, 4);
  return a;
}

platform::SockAddrInet ipv6SockAddr(const uint8_t (&bytes)[16], uint32_t scopeId) {
  platform::SockAddrInet a{};
  a.Ipv6.sin6_family = platform::AF_INET6_;
  std::memcpy(a.Ipv6.sin6_addr, bytes, 16);
  a.Ipv6.sin6_scope_id = scopeId;
  return a;
}

platform::SockAddrInet unmapped(const platform::SockAddrInet& address) {
  // The family is tested first because the IPv6 bytes mean something only for that family.
  if (address.si_family != platform::AF_INET6_ || !isMapped(address.Ipv6.sin6_addr)) return address;
  uint8_t v4[4];
  // The IPv4 address is the last 4 of the 16 bytes. Port and scope id are not carried over.
  std::memcpy(v4, address.Ipv6.sin6_addr + 12, 4);
  return ipv4SockAddr(v4);
}

// Ports are not compared. Two addresses of a family other than these two are never the same, even
// when both are empty.
bool sameAddress(const platform::SockAddrInet& a, const platform::SockAddrInet& b) {
  if (a.si_family != b.si_family) return false;
  if (a.si_family == platform::AF_INET_)
    return std::memcmp(a.Ipv4.sin_addr, b.Ipv4.sin_addr, 4) == 0;
  if (a.si_family == platform::AF_INET6_)
    return std::memcmp(a.Ipv6.sin6_addr, b.Ipv6.sin6_addr, 16) == 0 &&
           a.Ipv6.sin6_scope_id == b.Ipv6.sin6_scope_id;
  return false;
}

std::string addressText(const platform::SockAddrInet& address, const std::string& zone) {
  if (address.si_family == platform::AF_INET_)
    return platform::inet_ntop(platform::AF_INET_, address.Ipv4.sin_addr);
  if (address.si_family != platform::AF_INET6_) return {};
  std::string text = platform::inet_ntop(platform::AF_INET6_, address.Ipv6.sin6_addr);
  if (!zone.empty())
    text += "%" + zone;
  else if (address.Ipv6.sin6_scope_id != 0)
    text += "%" + std::to_string(address.Ipv6.sin6_scope_id);
  return text;
}

std::optional<AddressLiteral> addressLiteral(std::string_view text) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string whole(text);
  uint8_t v4[4];
  if (platform::inet_pton(platform::AF_INET_, whole.c_str(), v4) == 1) {
    AddressLiteral literal{ipv4SockAddr(v4), {}, {}};
    literal.text = addressText(literal.address);
    return literal;
  }
  std::string_view body = text;
  if (body.size() >= 2 && body.front() == '[' && body.back() == ']')
    body = body.substr(1, body.size() - 2);
  std::string_view zone;
  if (const size_t percent = body.find('%'); percent != std::string_view::npos) {
    zone = body.substr(percent + 1);
    body = body.substr(0, percent);
    // A '%' must be followed by a usable zone: "fe80::1%" is refused here.
    if (!plainZone(zone)) return std::nullopt;
  }
  uint8_t v6[16];
  if (platform::inet_pton(platform::AF_INET6_, std::string(body).c_str(), v6) != 1)
    return std::nullopt;
  if (isMapped(v6)) {
    // An IPv4 address has no scope, so a mapped address with a zone is refused and the zone is not
    // silently lost.
    if (!zone.empty()) return std::nullopt;
    AddressLiteral literal{unmapped(ipv6SockAddr(v6)), {}, {}};
    literal.text = addressText(literal.address);
    return literal;
  }
  // Zone "3" gives scope id 3; zone "eth0" gives scope id 0 and survives only in the zone field,
  // for the caller to resolve.
  AddressLiteral literal{ipv6SockAddr(v6, scopeNumber(zone).value_or(0)), std::string(zone), {}};
  literal.text = addressText(literal.address, literal.zone);
  return literal;
}

}  // namespace net

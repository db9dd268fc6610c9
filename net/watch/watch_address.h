// An address a watch probes or hears from, of either family.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace net {

struct WatchAddress {
  int32_t family = 0;  // 0 = none; else AF_INET_ or AF_INET6_ of the layer
  std::array<uint8_t, 16> bytes{};
  // The interface of a link-local IPv6 address, else 0; only the watched
  // address has one (answers are told apart by their bytes).
  uint32_t scope = 0;

  bool empty() const { return family == 0; }
  bool sameHost(const WatchAddress& o) const { return family == o.family && bytes == o.bytes; }
  std::string text() const;
  auto operator<=>(const WatchAddress&) const = default;
};

// The address written in `text` as the pages take an address literal (IPv4,
// or IPv6 with or without brackets and zone; an IPv4-mapped one is IPv4),
// or nothing.
std::optional<WatchAddress> parseWatchAddress(const std::string& text);
WatchAddress ipv4WatchAddress(uint32_t networkOrder);

}  // namespace net

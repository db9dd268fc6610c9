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

  bool empty() const { return family == 0; }
  std::string text() const;
  auto operator<=>(const WatchAddress&) const = default;
};

// The address written in `text`, IPv4 or IPv6, or nothing.
std::optional<WatchAddress> parseWatchAddress(const std::string& text);
WatchAddress ipv4WatchAddress(uint32_t networkOrder);

}  // namespace net

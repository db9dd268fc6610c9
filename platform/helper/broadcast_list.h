// The directed broadcast addresses of the interfaces, which the helper
// never sends to. The list fails closed: a read that fails keeps the last
// good list, and before the first good read every destination is refused,
// since any of them might be a broadcast address.
#pragma once

#include <ifaddrs.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::helper {

// getifaddrs and freeifaddrs, or stand-ins from the tests.
struct InterfaceReader {
  int (*read)(ifaddrs**) = ::getifaddrs;
  void (*release)(ifaddrs*) = ::freeifaddrs;
};

class BroadcastList {
 public:
  explicit BroadcastList(InterfaceReader reader = {}) : reader_(reader) {}

  // Reads the interfaces again; false (and the list as it was) on failure.
  bool refresh();
  // Whether a read ever succeeded; only tests ask.
  bool everRead() const { return everRead_; }
  // Addresses in network order.
  bool refuses(uint32_t address) const;
  const std::vector<uint32_t>& addresses() const { return list_; }

 private:
  InterfaceReader reader_;
  std::vector<uint32_t> list_;
  bool everRead_ = false;
};

}  // namespace platform::helper

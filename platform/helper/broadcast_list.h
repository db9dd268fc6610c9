// The directed broadcast addresses of the interfaces and their networks,
// by which the helper refuses destinations that are no single host and
// sources that are not its host's (refused_destinations.h). The list fails
// closed: a read that fails keeps the last good list, and before the first
// good read every destination and every source is refused, since any of
// them might be a broadcast address or somebody else's.
#pragma once

#include <ifaddrs.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/wire/refused_destinations.h"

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
  bool refuses6(const uint8_t* address, uint32_t zone) const;
  bool isLocal(uint32_t address) const;
  bool isLocal6(const uint8_t* address, uint32_t zone) const;
  const std::vector<uint32_t>& addresses() const { return nets_.broadcasts; }

 private:
  InterfaceReader reader_;
  destinations::LocalNetworks nets_;
  bool everRead_ = false;
};

// The broadcast list, read again when the kernel announces a change of
// addresses (reading it costs a netlink dump, a good part of a probe's
// time), once a second where it cannot, and at every check while a read
// has failed since the last good one.
class WatchedBroadcastList {
 public:
  explicit WatchedBroadcastList(InterfaceReader reader = {});
  ~WatchedBroadcastList();
  WatchedBroadcastList(const WatchedBroadcastList&) = delete;
  WatchedBroadcastList& operator=(const WatchedBroadcastList&) = delete;

  bool refuses(uint32_t address);
  bool refuses6(const uint8_t* address, uint32_t zone);
  bool isLocal(uint32_t address);
  bool isLocal6(const uint8_t* address, uint32_t zone);

 private:
  using Clock = std::chrono::steady_clock;
  // Drains the announcements; an overflow (ENOBUFS) means some were lost.
  bool changed();
  void refresh(Clock::time_point now);
  const BroadcastList& current();

  int changes_ = -1;
  BroadcastList list_;
  bool stale_ = true;
  Clock::time_point readAt_;
};

}  // namespace platform::helper

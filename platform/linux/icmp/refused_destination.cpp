#include "platform/linux/icmp/refused_destination.h"

#include <chrono>
#include <mutex>
#include <string>

#include "platform/linux/system_calls.h"
#include "platform/wire/refused_destinations.h"

namespace platform {

namespace {

// A watch sends a probe or more every few milliseconds, and each interface
// dump is a netlink round trip through the kernel; a second's staleness is
// the bound on how late a new broadcast address is refused.
constexpr auto kListKeptFor = std::chrono::seconds(1);

// The network namespace of the calling thread: the list of one is never
// another's.
std::string networkNamespace() {
  char buf[64];
  const ssize_t n = sys().readlink("/proc/thread-self/ns/net", buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

struct CachedNetworks {
  std::mutex mu;
  destinations::LocalNetworks nets;
  std::chrono::steady_clock::time_point readAt;
  std::string space;
  decltype(SystemCalls::getifaddrs) reader = nullptr;  // a test's table reads its own
  bool valid = false;
};

// The networks of the interfaces, read again once kept too long; the
// caller holds cache.mu.
const destinations::LocalNetworks& localNetworks(CachedNetworks& cache) {
  const auto now = std::chrono::steady_clock::now();
  std::string space = networkNamespace();
  if (cache.valid && now - cache.readAt < kListKeptFor && cache.space == space &&
      cache.reader == sys().getifaddrs)
    return cache.nets;
  cache.nets = {};
  ifaddrs* list = nullptr;
  // Unread, the list is not kept: the next probe asks again.
  cache.valid = false;
  if (sys().getifaddrs(&list) != 0) return cache.nets;
  cache.nets = destinations::networksOf(list);
  sys().freeifaddrs(list);
  cache.readAt = now;
  cache.reader = sys().getifaddrs;
  cache.valid = !space.empty();
  cache.space = std::move(space);
  return cache.nets;
}

}  // namespace

bool isRefusedDestination(const IpAddress& destination) {
  static CachedNetworks cache;
  std::lock_guard lock(cache.mu);
  const destinations::LocalNetworks& nets = localNetworks(cache);
  if (destination.isIpv6())
    return destinations::isRefused6(destination.bytes, destination.scopeId, nets);
  return destinations::isRefused4(destination.ipv4(), nets);
}

}  // namespace platform

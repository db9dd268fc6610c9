/*
 * Answers two questions about this machine: whether a name is its own, and which IPv4 addresses it
 * goes by. The address list joins the kernel's interface list with the default route's interface,
 * and the ordering is a separate function that works on its arguments alone. If either source
 * cannot be read the result is merely less specific, down to plain 127.0.0.1.
 */
#include "platform/linux/lookups/local_host.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/linux/system_calls.h"

namespace platform {

std::vector<Ipv4> orderLocalAddresses(const std::vector<InterfaceAddress>& addresses,
                                      const std::string& defaultRouteInterface) {
  std::vector<Ipv4> primary, others, loopback;
  for (const auto& a : addresses) {
    if (!a.up) continue;
    // A 127.x address counts as loopback even on an interface without that flag.
    if (a.loopback || a.address[0] == 127) {
      loopback.push_back(a.address);
    } else if (!defaultRouteInterface.empty() && a.interface == defaultRouteInterface) {
      primary.push_back(a.address);
    } else {
      others.push_back(a.address);
    }
  }
  primary.insert(primary.end(), others.begin(), others.end());
  if (primary.empty()) return loopback.empty() ? std::vector<Ipv4>{{127, 0, 0, 1}} : loopback;
  return primary;
}

bool isLocalHostName(const char* name) {
  if (name == nullptr) return false;
  // Zero-filled and passed one byte short, so a cut name still ends in a terminator.
  char own[256] = {};
  if (sys().gethostname(own, sizeof own - 1) != 0 || own[0] == '\0') return false;
  if (::strcasecmp(name, own) == 0) return true;
  const char* dot = std::strchr(own, '.');
  if (dot == nullptr) return false;
  const size_t label = static_cast<size_t>(dot - own);
  // The length check keeps longer names out: for "box.example.org", "BOX" matches, but "boxer"
  // does not.
  return std::strlen(name) == label && ::strncasecmp(name, own, label) == 0;
}

namespace {

// The interface of the IPv4 default route with the lowest metric.
std::string defaultRouteInterface() {
  std::ifstream routes("/proc/net/route");
  std::string line, best;
  long bestMetric = -1;
  std::getline(routes, line);  // column heads
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string iface, dest, gateway;
    unsigned flags = 0;
    long refcnt = 0, use = 0, metric = 0;
    std::string mask;
    // Only the flags are read as hexadecimal; the metric is decimal.
    if (!(fields >> iface >> dest >> gateway >> std::hex >> flags >> std::dec >> refcnt >> use >>
          metric >> mask))
      continue;
    const bool up = (flags & 0x1) != 0;
    if (!up || dest != "00000000" || mask != "00000000") continue;
    // On equal metrics the route listed first stays.
    if (bestMetric < 0 || metric < bestMetric) {
      best = iface;
      bestMetric = metric;
    }
  }
  return best;
}

std::vector<InterfaceAddress> systemAddresses() {
  std::vector<InterfaceAddress> out;
  ifaddrs* list = nullptr;
  if (sys().getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    // An interface may have no address at all, hence the null test before the family is read.
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    InterfaceAddress a;
    a.interface = i->ifa_name ? i->ifa_name : "";
    // sin_addr is in network order, so the bytes land in dotted order, with 127 at index 0 for
    // loopback.
    std::memcpy(a.address.data(), &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, 4);
    a.up = (i->ifa_flags & IFF_UP) != 0;
    a.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
    out.push_back(a);
  }
  // Names and addresses have been copied into `out`, so nothing returned points into the freed
  // list.
  sys().freeifaddrs(list);
  return out;
}

}  // namespace

std::vector<Ipv4> localHostAddresses() {
  return orderLocalAddresses(systemAddresses(), defaultRouteInterface());
}

}  // namespace platform

#include "platform/linux/icmp/refused_destination.h"

#include "platform/linux/system_calls.h"
#include "platform/wire/refused_destinations.h"

namespace platform {

bool isRefusedDestination(const IpAddress& destination) {
  destinations::LocalNetworks nets;
  ifaddrs* list = nullptr;
  if (sys().getifaddrs(&list) == 0) {
    nets = destinations::networksOf(list);
    sys().freeifaddrs(list);
  }
  if (destination.isIpv6())
    return destinations::isRefused6(destination.bytes, destination.scopeId, nets);
  return destinations::isRefused4(destination.ipv4(), nets);
}

}  // namespace platform

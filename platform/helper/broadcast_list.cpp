#include "platform/helper/broadcast_list.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include "platform/wire/icmp_helper_protocol.h"

namespace platform::helper {
namespace {

bool isInet(const sockaddr* sa) { return sa != nullptr && sa->sa_family == AF_INET; }

uint32_t inAddr(const sockaddr* sa) {
  return reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr;
}

}  // namespace

bool BroadcastList::refresh() {
  ifaddrs* all = nullptr;
  if (reader_.read(&all) != 0) return false;
  std::vector<uint32_t> fresh;
  // Every address counts, however many the host has: a list cut short
  // would let the broadcast addresses beyond the cut through.
  for (const ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
    if (!isInet(i->ifa_addr)) continue;
    const uint32_t own = inAddr(i->ifa_addr);
    // An address configured without a broadcast address is reported as its
    // own broadcast address; it is a host of ours, and stays one.
    if ((i->ifa_flags & IFF_BROADCAST) && isInet(i->ifa_broadaddr) &&
        inAddr(i->ifa_broadaddr) != own)
      fresh.push_back(inAddr(i->ifa_broadaddr));
    // The kernel takes the subnet's all-ones host as broadcast whether or
    // not the interface names it.
    if (!isInet(i->ifa_netmask)) continue;
    const uint32_t mask = inAddr(i->ifa_netmask);
    if (ntohl(mask) < 0xFFFFFFFEu) fresh.push_back(own | ~mask);
  }
  reader_.release(all);
  list_ = std::move(fresh);
  everRead_ = true;
  return true;
}

bool BroadcastList::refuses(uint32_t address) const {
  if (!everRead_) return true;
  return isRefusedDestination(address, list_.data(), list_.size());
}

}  // namespace platform::helper

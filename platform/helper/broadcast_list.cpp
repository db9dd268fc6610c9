#include "platform/helper/broadcast_list.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/wire/icmp_helper_protocol.h"

namespace platform::helper {
namespace {

bool isInet(const sockaddr* sa) { return sa != nullptr && sa->sa_family == AF_INET; }
bool isInet6(const sockaddr* sa) { return sa != nullptr && sa->sa_family == AF_INET6; }

unsigned prefixLength(const sockaddr* mask) {
  if (!isInet6(mask)) return 128;
  const auto* bytes = reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr.s6_addr;
  unsigned n = 0;
  for (int i = 0; i < 16; ++i)
    for (int bit = 7; bit >= 0 && (bytes[i] >> bit & 1); --bit) ++n;
  return n;
}

destinations::Network6 network6(const ifaddrs& i) {
  destinations::Network6 n;
  const auto* sa = reinterpret_cast<const sockaddr_in6*>(i.ifa_addr);
  std::memcpy(n.address.data(), &sa->sin6_addr, 16);
  n.zone = sa->sin6_scope_id;
  n.prefix = prefixLength(i.ifa_netmask);
  n.loopback = (i.ifa_flags & IFF_LOOPBACK) != 0;
  return n;
}

uint32_t inAddr(const sockaddr* sa) {
  return reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr;
}

}  // namespace

bool BroadcastList::refresh() {
  ifaddrs* all = nullptr;
  if (reader_.read(&all) != 0) return false;
  destinations::LocalNetworks fresh;
  // Every address counts, however many the host has: a list cut short
  // would let the broadcast addresses beyond the cut through.
  for (const ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
    if (isInet6(i->ifa_addr)) fresh.networks6.push_back(network6(*i));
    if (!isInet(i->ifa_addr)) continue;
    const uint32_t own = inAddr(i->ifa_addr);
    // An address configured without a broadcast address is reported as its
    // own broadcast address; it is a host of ours, and stays one.
    if ((i->ifa_flags & IFF_BROADCAST) && isInet(i->ifa_broadaddr) &&
        inAddr(i->ifa_broadaddr) != own)
      fresh.broadcasts.push_back(inAddr(i->ifa_broadaddr));
    // The kernel takes the subnet's all-ones host as broadcast whether or
    // not the interface names it (isRefused4).
    const uint32_t mask = isInet(i->ifa_netmask) ? inAddr(i->ifa_netmask) : 0xFFFFFFFFu;
    fresh.networks4.push_back({own, mask, (i->ifa_flags & IFF_LOOPBACK) != 0});
  }
  reader_.release(all);
  nets_ = std::move(fresh);
  everRead_ = true;
  return true;
}

bool BroadcastList::refuses(uint32_t address) const {
  return !everRead_ || destinations::isRefused4(address, nets_);
}

bool BroadcastList::refuses6(const uint8_t* address, uint32_t zone) const {
  return !everRead_ || destinations::isRefused6(address, zone, nets_);
}

bool BroadcastList::isLocal(uint32_t address) const {
  return everRead_ && destinations::isLocal4(address, nets_);
}

bool BroadcastList::isLocal6(const uint8_t* address, uint32_t zone) const {
  return everRead_ && destinations::isLocal6(address, zone, nets_);
}

WatchedBroadcastList::WatchedBroadcastList(InterfaceReader reader) : list_(reader) {
  changes_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  sockaddr_nl groups{};
  groups.nl_family = AF_NETLINK;
  groups.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
  if (changes_ >= 0 && ::bind(changes_, reinterpret_cast<sockaddr*>(&groups), sizeof groups) != 0) {
    close(changes_);
    changes_ = -1;
  }
  refresh(Clock::now());
}

WatchedBroadcastList::~WatchedBroadcastList() {
  if (changes_ >= 0) close(changes_);
}

const BroadcastList& WatchedBroadcastList::current() {
  const auto now = Clock::now();
  if (stale_ || changed() || (changes_ < 0 && now - readAt_ > std::chrono::seconds(1)))
    refresh(now);
  return list_;
}

bool WatchedBroadcastList::refuses(uint32_t address) { return current().refuses(address); }

bool WatchedBroadcastList::refuses6(const uint8_t* address, uint32_t zone) {
  return current().refuses6(address, zone);
}

bool WatchedBroadcastList::isLocal(uint32_t address) { return current().isLocal(address); }

bool WatchedBroadcastList::isLocal6(const uint8_t* address, uint32_t zone) {
  return current().isLocal6(address, zone);
}

bool WatchedBroadcastList::changed() {
  if (changes_ < 0) return false;
  bool any = false;
  uint8_t buf[8192];
  for (int i = 0; i < 64; ++i) {
    if (::recv(changes_, buf, sizeof buf, MSG_DONTWAIT) >= 0 || errno == ENOBUFS)
      any = true;
    else
      break;
  }
  return any;
}

void WatchedBroadcastList::refresh(Clock::time_point now) {
  stale_ = !list_.refresh();
  readAt_ = now;
}

}  // namespace platform::helper

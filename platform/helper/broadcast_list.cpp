#include "platform/helper/broadcast_list.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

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

WatchedBroadcastList::WatchedBroadcastList(InterfaceReader reader) : list_(reader) {
  changes_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  sockaddr_nl groups{};
  groups.nl_family = AF_NETLINK;
  groups.nl_groups = RTMGRP_IPV4_IFADDR;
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

/*
 * Keeps a snapshot of the host's networks and answers from it whether an address is refused or
 * local. The watched list sends its four checks through current(), which first reads the
 * interfaces again if the snapshot may be out of date.
 */
#include "platform/helper/broadcast_list.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform::helper {

bool BroadcastList::refresh() {
  ifaddrs* all = nullptr;
  if (reader_.read(&all) != 0) return false;
  destinations::LocalNetworks fresh = destinations::networksOf(all);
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
  // Subscribed before the first read, so that an address change during that read is queued and
  // seen at the next check.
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
  // After a failed read, stale_ skips changed(): queued announcements wait for a later check and
  // cost one more read, not a missed change. Without the socket, age decides: a list 0.9 s old is
  // kept, one 1.1 s old is read again.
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
  // Bounded, so that a flood of announcements cannot hold the caller; what stays queued causes
  // another refresh at a later check.
  for (int i = 0; i < 64; ++i) {
    if (::recv(changes_, buf, sizeof buf, MSG_DONTWAIT) >= 0 || errno == ENOBUFS)
      any = true;
    else
      break;
  }
  return any;
}

void WatchedBroadcastList::refresh(Clock::time_point now) {
  // changed() has already consumed the announcements, so a failure must be remembered here, or the
  // next check would rely on the old list.
  stale_ = !list_.refresh();
  readAt_ = now;
}

}  // namespace platform::helper

/*
 * Maps handles to sockets under one mutex and owns what they stand for: streams are closed here by
 * descriptor, endpoints by destroying their objects.
 */
#include "platform/linux/sockets/socket_table.h"

#include <unistd.h>

#include "platform/linux/system_calls.h"

namespace platform {

SocketTable::~SocketTable() {
  for (auto& [handle, entry] : entries_)
    if (entry.kind == SocketEntry::Kind::Stream) sys().close(handle);
}

SOCKET SocketTable::addStream(int fd) {
  std::lock_guard lock(mutex_);
  entries_[fd] = SocketEntry{};
  return fd;
}

SOCKET SocketTable::addIcmp(std::unique_ptr<IcmpEndpoint> endpoint) {
  // Read before the move below, which leaves `endpoint` null.
  const SOCKET handle = endpoint->pollFd();
  std::lock_guard lock(mutex_);
  SocketEntry entry;
  entry.kind = SocketEntry::Kind::Icmp;
  entry.icmp = std::move(endpoint);
  entries_[handle] = std::move(entry);
  return handle;
}

bool SocketTable::contains(SOCKET s) const {
  std::lock_guard lock(mutex_);
  return entries_.count(s) != 0;
}

IcmpEndpoint* SocketTable::icmpEndpoint(SOCKET s) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(s);
  return it == entries_.end() ? nullptr : it->second.icmp.get();
}

bool SocketTable::close(SOCKET s) {
  SocketEntry gone;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(s);
    if (it == entries_.end()) return false;
    // Moved out so that closing happens outside the lock. The entry must be erased before the
    // descriptor closes: the kernel may reuse the number at once, and a late erase could remove
    // another thread's new socket.
    gone = std::move(it->second);
    entries_.erase(it);
  }
  if (gone.kind == SocketEntry::Kind::Stream) sys().close(s);
  return true;  // an endpoint closes itself as `gone` goes
}

}  // namespace platform

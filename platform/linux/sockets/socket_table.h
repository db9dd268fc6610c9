// The sockets the layer has handed out, by handle. A stream socket's handle
// is its descriptor; a raw ICMP socket's handle is its endpoint's pollFd().
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/linux/icmp/icmp_endpoint.h"
#include "platform/types.h"

namespace platform {

struct SocketEntry {
  enum class Kind { Stream, Icmp };
  Kind kind = Kind::Stream;
  std::unique_ptr<IcmpEndpoint> icmp;  // set for Kind::Icmp
  // A time to live of 0 is not a valid IP_TTL on Linux; the socket keeps it
  // here, and sends made under it expire at the sender.
  bool ttlZero = false;
};

class SocketTable {
 public:
  SocketTable() = default;
  SocketTable(const SocketTable&) = delete;
  SocketTable& operator=(const SocketTable&) = delete;
  ~SocketTable();

  SOCKET addStream(int fd);
  SOCKET addIcmp(std::unique_ptr<IcmpEndpoint> endpoint);

  // Runs `use` on the entry under the table's lock; false when the handle
  // is not one of ours. Blocking work must not run inside `use`.
  template <typename F>
  bool with(SOCKET s, F&& use) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(s);
    if (it == entries_.end()) return false;
    use(it->second);
    return true;
  }

  bool contains(SOCKET s) const;
  // The endpoint of a raw ICMP socket, or nullptr. It stays valid until the
  // socket is closed; a socket is used by one thread at a time.
  IcmpEndpoint* icmpEndpoint(SOCKET s) const;
  // Closes and forgets the socket; false when it is not one of ours.
  bool close(SOCKET s);

 private:
  mutable std::mutex mutex_;
  std::map<SOCKET, SocketEntry> entries_;
};

}  // namespace platform

// What a raw ICMP socket of the layer is underneath. The layer's handle for
// such a socket is pollFd(): it becomes readable when recv() has a datagram,
// so the readiness wait treats every kind alike.
//
// Kinds, tried in this order by openIcmpEndpoint():
//   raw      a real SOCK_RAW/IPPROTO_ICMP socket (CAP_NET_RAW, e.g. root);
//   dgram    unprivileged SOCK_DGRAM/IPPROTO_ICMP sockets, where
//            net.ipv4.ping_group_range admits one of our groups;
//   helper   a small privileged helper program that does the raw work.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class IcmpEndpoint {
 public:
  virtual ~IcmpEndpoint() = default;

  virtual int pollFd() const = 0;
  virtual const char* kind() const = 0;

  // All return 0 or a positive errno value. Addresses are in network order.
  virtual int bind(uint32_t localAddr) = 0;
  virtual int connect(uint32_t peerAddr) = 0;
  // 1..255; a time to live of 0 never reaches an endpoint.
  virtual int setTtl(int ttl) = 0;

  // `icmp` is a whole ICMP message (type, code, checksum, ...). Returns the
  // bytes sent or -errno.
  virtual ssize_t send(const uint8_t* icmp, size_t len) = 0;
  virtual ssize_t sendTo(const uint8_t* icmp, size_t len, uint32_t destination) = 0;

  // One whole IPv4 datagram, IP header included, as a raw socket gives it.
  // Returns its length (cut to `len`) or -errno; -EAGAIN when none waits.
  virtual ssize_t recv(uint8_t* buf, size_t len) = 0;
};

// The best endpoint this process may have, or nullptr with *err set to a
// positive errno (EACCES when no kind is allowed).
std::unique_ptr<IcmpEndpoint> openIcmpEndpoint(int* err);

// The machine, not a permission, stood in the way: no descriptor or no
// memory was left. Such an error says more than any kind's refusal.
inline bool isResourceShortage(int err) {
  return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM;
}

}  // namespace platform

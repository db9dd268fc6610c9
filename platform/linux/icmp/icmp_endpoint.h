// What a raw ICMP socket of the layer is underneath. The layer's handle for
// such a socket is pollFd(): it becomes readable when recv() has a datagram,
// so the readiness wait treats every kind alike.
//
// An endpoint is of one family for its life: ICMP over IPv4 or ICMPv6 over
// IPv6, chosen when it is opened.
//
// Kinds, tried in this order by openIcmpEndpoint():
//   raw      a real SOCK_RAW ICMP or ICMPv6 socket (CAP_NET_RAW, e.g. root);
//   dgram    unprivileged SOCK_DGRAM ICMP or ICMPv6 sockets, where
//            net.ipv4.ping_group_range admits one of our groups;
//   helper   a small privileged helper program that does the raw work.
//
// Only our own answers count: whatever the kind, recv() gives echo replies
// to the requests of this process's endpoints and the error reports that
// quote them, never another program's traffic.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/linux/ip_address.h"

namespace platform {

class IcmpEndpoint {
 public:
  virtual ~IcmpEndpoint() = default;

  // AF_INET or AF_INET6.
  virtual int family() const = 0;
  virtual int pollFd() const = 0;
  virtual const char* kind() const = 0;

  // All return 0 or a positive errno value; an address of the other family
  // gives EAFNOSUPPORT.
  virtual int bind(const IpAddress& local) = 0;
  virtual int connect(const IpAddress& peer) = 0;
  // 1..255: IP_TTL on IPv4, IPV6_UNICAST_HOPS on IPv6. A time to live of 0
  // never reaches an endpoint.
  virtual int setTtl(int ttl) = 0;

  // `icmp` is a whole ICMP or ICMPv6 message (type, code, checksum, ...);
  // the checksum of an ICMPv6 message is the kernel's to fill in. Returns
  // the bytes sent or -errno.
  virtual ssize_t send(const uint8_t* icmp, size_t len) = 0;
  virtual ssize_t sendTo(const uint8_t* icmp, size_t len, const IpAddress& destination) = 0;

  // IPv4: one whole datagram, IP header included, as a raw socket gives it.
  // IPv6: the ICMPv6 message alone, without the IPv6 header.
  // Returns its length (cut to `len`) or -errno; -EAGAIN when none waits.
  // `from`, when not null, gets the address that sent it.
  virtual ssize_t recvFrom(uint8_t* buf, size_t len, IpAddress* from) = 0;
  ssize_t recv(uint8_t* buf, size_t len) { return recvFrom(buf, len, nullptr); }

  // Once pollFd() has polled readable: whether recv() now has one of our
  // datagrams. What waits that is not ours is read and dropped here, so
  // that a wait can go on for the rest of its time limit. A kind whose
  // pollFd() only ever signals our own datagrams keeps the default.
  virtual bool hasAnswer() { return true; }
};

// The best endpoint of `family` (AF_INET or AF_INET6) this process may
// have, or nullptr with *err set to a positive errno (EACCES when no kind
// is allowed). One opened `apart` hears only the answers to its own
// requests, even unconnected, and no other endpoint of the process hears
// them. The helper kind cannot be kept apart: the helper hands every
// answer to each unconnected endpoint of ours as well.
std::unique_ptr<IcmpEndpoint> openIcmpEndpoint(int family, int* err, bool apart = false);
inline std::unique_ptr<IcmpEndpoint> openIcmpEndpoint(int* err) {
  return openIcmpEndpoint(AF_INET, err);
}

// The machine, not a permission, stood in the way: no descriptor or no
// memory was left. Such an error says more than any kind's refusal.
inline bool isResourceShortage(int err) {
  return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM;
}

}  // namespace platform

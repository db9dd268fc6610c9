// The unprivileged ICMP endpoint kind: a SOCK_DGRAM/IPPROTO_ICMP socket
// (or IPPROTO_ICMPV6 on IPv6), open wherever net.ipv4.ping_group_range
// admits one of our groups, made to look like a raw ICMP socket:
//  - recv gives whole IPv4 datagrams (a 20-byte header with the source and
//    the time to live, then the ICMP message); on IPv6, the ICMPv6 message
//    alone, as a raw ICMPv6 socket gives it;
//  - time-exceeded and unreachable reports from the socket's error queue
//    come as the ICMP error datagrams (ICMPv6 messages) the routers sent;
//  - only our own answers come: the kernel binds each socket's identifier
//    and gives it only the replies under it and the reports that quote its
//    requests;
//  - an endpoint that is not connected also receives what every other ICMP
//    endpoint of the process receives, as a raw socket sees all ICMP;
//  - echo replies carry the identifier we sent, not the kernel's own.
// One background thread reads every such socket of the process and queues
// the datagrams per endpoint; pollFd() is a counting eventfd of that queue.
#pragma once

#include <sys/types.h>

#include <memory>

#include "platform/linux/icmp/icmp_endpoint.h"

namespace platform {

struct DgramChannel;

class IcmpDgramEndpoint : public IcmpEndpoint {
 public:
  // nullptr with *err set (EACCES where ping_group_range leaves us out).
  // `apart`: see DgramChannel::apart.
  static std::unique_ptr<IcmpDgramEndpoint> open(int* err, int family = AF_INET,
                                                 bool apart = false);

  ~IcmpDgramEndpoint() override;
  IcmpDgramEndpoint(const IcmpDgramEndpoint&) = delete;
  IcmpDgramEndpoint& operator=(const IcmpDgramEndpoint&) = delete;

  int family() const override;
  int pollFd() const override;
  const char* kind() const override { return "dgram"; }
  int bind(const IpAddress& local) override;
  int connect(const IpAddress& peer) override;
  int setTtl(int ttl) override;
  ssize_t send(const uint8_t* icmp, size_t len) override;
  ssize_t sendTo(const uint8_t* icmp, size_t len, const IpAddress& destination) override;
  ssize_t recvFrom(uint8_t* buf, size_t len, IpAddress* from) override;

 private:
  explicit IcmpDgramEndpoint(std::shared_ptr<DgramChannel> channel);
  ssize_t transmit(const uint8_t* icmp, size_t len, const IpAddress* destination);

  std::shared_ptr<DgramChannel> channel_;
};

}  // namespace platform

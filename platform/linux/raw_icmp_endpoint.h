// The raw kind of ICMP endpoint: a SOCK_RAW/IPPROTO_ICMP socket, which needs
// CAP_NET_RAW. Echo requests are filtered out in the kernel, so that our own
// looped-back requests never look like answers.
#pragma once

#include <memory>

#include "platform/linux/icmp_endpoint.h"

namespace platform {

class RawIcmpEndpoint : public IcmpEndpoint {
 public:
  // nullptr with *err = errno when the socket cannot be had.
  static std::unique_ptr<IcmpEndpoint> open(int* err, int family = AF_INET);
  ~RawIcmpEndpoint() override;

  int family() const override { return AF_INET; }
  int pollFd() const override { return fd_; }
  const char* kind() const override { return "raw"; }
  int bind(const IpAddress& local) override;
  int connect(const IpAddress& peer) override;
  int setTtl(int ttl) override;
  ssize_t send(const uint8_t* icmp, size_t len) override;
  ssize_t sendTo(const uint8_t* icmp, size_t len, const IpAddress& destination) override;
  ssize_t recvFrom(uint8_t* buf, size_t len, IpAddress* from) override;

 private:
  explicit RawIcmpEndpoint(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace platform

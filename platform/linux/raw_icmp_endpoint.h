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
  static std::unique_ptr<IcmpEndpoint> open(int* err);
  ~RawIcmpEndpoint() override;

  int pollFd() const override { return fd_; }
  const char* kind() const override { return "raw"; }
  int bind(uint32_t localAddr) override;
  int connect(uint32_t peerAddr) override;
  int setTtl(int ttl) override;
  ssize_t send(const uint8_t* icmp, size_t len) override;
  ssize_t sendTo(const uint8_t* icmp, size_t len, uint32_t destination) override;
  ssize_t recv(uint8_t* buf, size_t len) override;

 private:
  explicit RawIcmpEndpoint(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace platform

// The raw kind of ICMP endpoint: a SOCK_RAW ICMP (IPv4) or ICMPv6 socket,
// which needs CAP_NET_RAW. Echo requests are filtered out in the kernel, so
// that our own looped-back requests never look like answers.
//
// Every endpoint draws an identifier and a first sequence number of its own
// at random and sends its echo requests under them, each with a random
// nonce after its data (echo_match_book.h); a
// kernel filter passes only echo replies under the identifiers of this
// process's endpoints and error reports, and the endpoint drops whatever of
// that answers none of the process's requests. As a raw socket hears all
// ICMP, an unconnected endpoint gets the answers to every raw endpoint of
// the process and family (a trace sends on one socket and listens on
// another); a connected one only those to its own requests. An endpoint
// opened `apart` hears only the answers to its own requests, and no other
// endpoint hears them: a prober's answers never reach a page.
#pragma once

#include <memory>
#include <vector>

#include "platform/linux/icmp/icmp_endpoint.h"

namespace platform {

class OwnEchoBook;

class RawIcmpEndpoint : public IcmpEndpoint {
 public:
  // nullptr with *err = errno when the socket cannot be had.
  static std::unique_ptr<IcmpEndpoint> open(int* err, int family = AF_INET, bool apart = false);
  ~RawIcmpEndpoint() override;
  RawIcmpEndpoint(const RawIcmpEndpoint&) = delete;
  RawIcmpEndpoint& operator=(const RawIcmpEndpoint&) = delete;

  int family() const override { return family_; }
  int pollFd() const override { return fd_; }
  const char* kind() const override { return "raw"; }
  int bind(const IpAddress& local) override;
  int connect(const IpAddress& peer) override;
  int setTtl(int ttl) override;
  ssize_t send(const uint8_t* icmp, size_t len) override;
  ssize_t sendTo(const uint8_t* icmp, size_t len, const IpAddress& destination) override;
  ssize_t recvFrom(uint8_t* buf, size_t len, IpAddress* from) override;
  bool hasAnswer() override;

  // The identifier this endpoint's requests carry on the wire; only tests
  // ask, to hold it against the kernel filter the endpoint installs.
  uint16_t wireIdentifier() const;

 private:
  RawIcmpEndpoint(int fd, int family, bool apart, std::shared_ptr<OwnEchoBook> book);
  ssize_t transmit(const uint8_t* icmp, size_t len, const IpAddress* destination);
  // Reads until one of our answers waits in the held slot; false when none
  // is left to read.
  bool fillHeld();

  int fd_;
  int family_;
  bool apart_;
  std::shared_ptr<OwnEchoBook> book_;  // guarded by the registry's lock
  bool connected_ = false;
  IpAddress peer_;
  std::vector<uint8_t> held_;  // one answer read ahead by hasAnswer()
  size_t heldLength_ = 0;
  bool holding_ = false;
  IpAddress heldFrom_;
  int lastError_ = EAGAIN;  // why fillHeld() last found nothing
  int heldError_ = 0;       // a failure hasAnswer() met, for the next recv
};

}  // namespace platform

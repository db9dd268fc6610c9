// The ICMP endpoint kind of last resort: a raw ICMP socket held by
// netsonde-icmp-helper (see icmp_helper_protocol.h), one helper per endpoint.
// pollFd() is our end of the helper's data channel, so the readiness wait
// and recv treat it like a raw socket.
//
// Where the helper is looked for, in order: the folder of our own
// executable, the folder "../libexec" beside it, then the install path.
// The environment variable NETSONDE_ICMP_HELPER, when set, replaces that
// list with the one path it names (empty: no helper); the tests use it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/icmp_endpoint.h"

namespace platform {

class IcmpHelperEndpoint : public IcmpEndpoint {
 public:
  // Starts a helper from the first candidate path whose helper reports a raw
  // socket. nullptr with *err = EACCES if none does.
  static std::unique_ptr<IcmpHelperEndpoint> open(int* err);
  static std::vector<std::string> candidatePaths();

  ~IcmpHelperEndpoint() override;
  IcmpHelperEndpoint(const IcmpHelperEndpoint&) = delete;
  IcmpHelperEndpoint& operator=(const IcmpHelperEndpoint&) = delete;

  int pollFd() const override { return data_; }
  const char* kind() const override { return "helper"; }
  int bind(uint32_t localAddr) override;
  int connect(uint32_t peerAddr) override;
  int setTtl(int ttl) override;
  ssize_t send(const uint8_t* icmp, size_t len) override;
  ssize_t sendTo(const uint8_t* icmp, size_t len, uint32_t destination) override;
  ssize_t recv(uint8_t* buf, size_t len) override;

 private:
  IcmpHelperEndpoint(pid_t pid, int control, int data) : pid_(pid), control_(control), data_(data) {}
  static std::unique_ptr<IcmpHelperEndpoint> start(const std::string& path, int* err);
  // One request and its result: 0 / bytes sent, or -errno.
  ssize_t call(uint8_t kind, uint32_t argument, const uint8_t* payload, size_t len);

  pid_t pid_;
  int control_;
  int data_;
  int unanswered_ = 0;  // requests whose answers are still to come
};

}  // namespace platform

// The ICMP endpoint kind of last resort: a raw ICMP socket held by
// netsonde-icmp-helper (see icmp_helper_protocol.h). Every helper endpoint
// of the process goes through one helper, started with the first endpoint
// and ended with the last, or with the last HelperLease if that comes
// later. pollFd() is our end of the endpoint's data channel, so the
// readiness wait and recv treat it like a raw socket.
//
// The helper is one process-wide object (g_helper, and g_kept while a
// lease lives) because the endpoints of every window, run and watch worker
// must share it: a user may have only four helpers serving at once
// (platform/helper/user_limit.h), a watch alone opens an endpoint per
// worker, and each start is a privileged process spawned and checked.
// Sharing costs no separation: the helper hands each endpoint only the
// answers to its own requests.
//
// Where the helper is looked for, in order: the folder of our own
// executable, the folder "../libexec" beside it, then the install path.
// The environment variable NETSONDE_ICMP_HELPER, when set, replaces that
// list with the one path it names (empty: no helper); the tests use it.
//
// The helper is watched through a pidfd. When it ends without being asked
// to, it is reaped at once, a new one is started in its place, and every
// endpoint of the old one is opened again in the new one, bound and
// connected as before, on the same pollFd(). What was under way fails: a
// wait for an answer gets EPIPE once, as from a hung-up helper, and a call
// at the moment of the end its own error; the next request is served.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/icmp/icmp_endpoint.h"
#include "platform/probe_api.h"

namespace platform {

class HelperProcess;
struct HelperLink;

// Since the process began (HelperEndings is the probe interface's): the
// watch says so in its status. It takes no lock, so that the window's
// thread never waits for a restart under way.
HelperEndings helperEndings();

// While a lease lives, the process's helper, once started, stays between
// endpoints: a window holds one, so that its runs do not each start a
// helper. A lease starts no helper by itself.
class HelperLease {
 public:
  HelperLease();
  ~HelperLease();
  HelperLease(const HelperLease&) = delete;
  HelperLease& operator=(const HelperLease&) = delete;
};

class IcmpHelperEndpoint : public IcmpEndpoint {
 public:
  // An endpoint of the process's helper, started from the first candidate
  // path whose helper reports a raw socket if none runs. nullptr with
  // *err = EACCES if no helper does, the error of a start that ran out of
  // descriptors or memory, or the helper's refusal.
  // EAFNOSUPPORT for AF_INET6 where the helper has no IPv6 socket.
  static std::unique_ptr<IcmpHelperEndpoint> open(int* err, int family = AF_INET);
  static std::vector<std::string> candidatePaths();

  ~IcmpHelperEndpoint() override;
  IcmpHelperEndpoint(const IcmpHelperEndpoint&) = delete;
  IcmpHelperEndpoint& operator=(const IcmpHelperEndpoint&) = delete;

  int family() const override;
  int pollFd() const override;
  const char* kind() const override { return "helper"; }
  int bind(const IpAddress& local) override;
  int connect(const IpAddress& peer) override;
  int setTtl(int ttl) override;
  // The helper builds the request itself from the identifier, sequence
  // number and data of `icmp`, which must be an echo request.
  ssize_t send(const uint8_t* icmp, size_t len) override;
  ssize_t sendTo(const uint8_t* icmp, size_t len, const IpAddress& destination) override;
  ssize_t recvFrom(uint8_t* buf, size_t len, IpAddress* from) override;

 private:
  explicit IcmpHelperEndpoint(std::shared_ptr<HelperLink> link) : link_(std::move(link)) {}
  // kBind or kConnect; 0 or a positive errno.
  int addressCall(uint8_t kind, const IpAddress& address);
  ssize_t echo(const uint8_t* icmp, size_t len, const IpAddress& destination);

  std::shared_ptr<HelperLink> link_;  // shared with the helper's watch
  uint8_t ttl_ = 0;                   // 0: the system's default
};

}  // namespace platform

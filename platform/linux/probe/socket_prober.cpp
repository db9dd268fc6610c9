#include "platform/linux/probe/socket_prober.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/linux/probe/error_queue.h"
#include "platform/linux/probe/probe_address.h"
#include "platform/linux/probe/probe_pace.h"
#include "platform/linux/system_calls.h"

namespace platform {
namespace {

constexpr size_t kUdpHeader = 8;
constexpr size_t kLargestUdpPayload = 65507;
// Entries read from one socket's error queue per call: the probe's own
// leaving stamp and its report, with room for strays.
constexpr int kReportsPerSocket = 8;
// A kernel stamp further than this from our own measure means a clock step.
constexpr int64_t kStampTrustUs = 1000;

int setInt(int fd, int level, int name, int value) {
  return sys().setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : errno;
}

KernelAddress withPort(const ProbeAddress& address, uint16_t port) {
  KernelAddress k = toKernel(toIpAddress(address));
  if (address.family == AF_INET6)
    reinterpret_cast<sockaddr_in6*>(&k.storage)->sin6_port = htons(port);
  else
    reinterpret_cast<sockaddr_in*>(&k.storage)->sin_port = htons(port);
  return k;
}

KernelAddress anyAddress(int family, uint16_t port) {
  ProbeAddress any;
  any.family = family;
  return withPort(any, port);
}

uint16_t boundPort(int fd) {
  sockaddr_storage name{};
  socklen_t length = sizeof name;
  if (sys().getsockname(fd, reinterpret_cast<sockaddr*>(&name), &length) != 0) return 0;
  if (name.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&name)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&name)->sin_port);
}

// A socket of the family bound to `port` of any address, shared with the
// prober's other sockets of that port. UDP shares it by SO_REUSEPORT, which
// only sockets of our own user may join: SO_REUSEADDR would let another
// user's socket of the same ports take our reports. 0 or errno.
int bindShared(int fd, int family, int type, uint16_t port) {
  if (int err = setInt(fd, SOL_SOCKET, type == SOCK_DGRAM ? SO_REUSEPORT : SO_REUSEADDR, 1))
    return err;
  const KernelAddress k = anyAddress(family, port);
  return sys().bind(fd, k.get(), k.length) == 0 ? 0 : errno;
}

int newSocket(ProbeKind kind, int family) {
  const int type = kind == ProbeKind::Udp ? SOCK_DGRAM : SOCK_STREAM;
  const int fd = sys().socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0 && family == AF_INET6 && setInt(fd, IPPROTO_IPV6, IPV6_V6ONLY, 1) != 0) {
    const int err = errno;
    sys().close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<Prober> SocketProber::open(ProbeKind kind, int family, int* error) {
  int err = 0;
  if (kind != ProbeKind::Udp && kind != ProbeKind::TcpSyn) err = EINVAL;
  if (err == 0 && family != AF_INET && family != AF_INET6) err = EAFNOSUPPORT;
  if (err != 0) {
    if (error) *error = err;
    return nullptr;
  }
  int own = -1;
  uint16_t ownPort = 0;
  if (kind == ProbeKind::Udp) {
    // Holds the prober's port for its life; it asks for no reports, so the
    // kernel drops those of probes whose socket is gone.
    own = newSocket(kind, family);
    err = own < 0 ? errno : bindShared(own, family, SOCK_DGRAM, 0);
    // What reaches it after its probe's socket is gone is never read: it
    // keeps no more than the least the kernel allows.
    if (err == 0) setInt(own, SOL_SOCKET, SO_RCVBUF, 1);
    if (err == 0) ownPort = boundPort(own);
    if (err == 0 && ownPort == 0) err = EADDRNOTAVAIL;
    if (err != 0) {
      if (own >= 0) sys().close(own);
      if (error) *error = err;
      return nullptr;
    }
  }
  return std::unique_ptr<Prober>(new SocketProber(kind, family, own, ownPort));
}

SocketProber::SocketProber(ProbeKind kind, int family, int ownPortFd, uint16_t ownPort)
    : kind_(kind), family_(family), ownPortFd_(ownPortFd), ownPort_(ownPort) {}

SocketProber::~SocketProber() {
  cancelAll();
  if (ownPortFd_ >= 0) sys().close(ownPortFd_);
}

std::vector<ProbeFd> SocketProber::pollFds() const {
  std::vector<ProbeFd> fds;
  fds.reserve(underWay_.size());
  for (const UnderWay& p : underWay_) fds.push_back(ProbeFd{p.fd, kind_ == ProbeKind::TcpSyn});
  return fds;
}

int SocketProber::check(const ProbeRequest& request) const {
  if (request.kind != kind_) return EINVAL;
  if (request.destination.family != family_) return EAFNOSUPPORT;
  if (request.hopLimit < 1 || request.hopLimit > 255 || request.port == 0) return EINVAL;
  if (underWay_.size() >= kMostUnderWay) return ENOBUFS;
  for (const UnderWay& p : underWay_) {
    if (p.request.token == request.token) return EEXIST;
    // The kernel would give this probe's reports to either socket.
    if (kind_ == ProbeKind::Udp && p.request.flow == request.flow &&
        p.request.port == request.port && sameProbeHost(p.request.destination, request.destination))
      return EADDRINUSE;
  }
  return 0;
}

int SocketProber::send(const ProbeRequest& request) {
  const Clock::time_point now = Clock::now();
  forgetExpired(now);
  if (const int err = check(request)) return err;
  if (!ProbePace::process().take(now)) return EWOULDBLOCK;
  UnderWay probe;
  probe.request = request;
  if (const int err = openSocket(request, &probe.fd)) return err;
  if (const int err = start(probe)) {
    close(probe);
    return err;
  }
  underWay_.push_back(std::move(probe));
  return 0;
}

int SocketProber::openSocket(const ProbeRequest& request, int* fd) const {
  const bool v6 = family_ == AF_INET6;
  const int s = newSocket(kind_, family_);
  if (s < 0) return errno;
  int err = enableReports(s, family_);
  if (err == 0)
    err = v6 ? setInt(s, IPPROTO_IPV6, IPV6_UNICAST_HOPS, request.hopLimit)
             : setInt(s, IPPROTO_IP, IP_TTL, request.hopLimit);
  if (err == 0 && kind_ == ProbeKind::Udp) {
    // PROBE: the don't-fragment bit without the kernel's own path MTU
    // guess, so that every size leaves as asked and the routers say what
    // fits.
    err = v6 ? setInt(s, IPPROTO_IPV6, IPV6_MTU_DISCOVER,
                      request.dontFragment ? IPV6_PMTUDISC_PROBE : IPV6_PMTUDISC_DONT)
             : setInt(s, IPPROTO_IP, IP_MTU_DISCOVER,
                      request.dontFragment ? IP_PMTUDISC_PROBE : IP_PMTUDISC_DONT);
  }
  const uint16_t source = request.flow != 0 ? request.flow : ownPort_;
  if (err == 0 && source != 0)
    err = bindShared(s, family_, kind_ == ProbeKind::Udp ? SOCK_DGRAM : SOCK_STREAM, source);
  if (err != 0) {
    sys().close(s);
    return err;
  }
  *fd = s;
  return 0;
}

int SocketProber::start(UnderWay& probe) {
  const ProbeRequest& r = probe.request;
  const KernelAddress to = withPort(r.destination, r.port);
  if (kind_ == ProbeKind::TcpSyn) {
    probe.sentAt = Clock::now();
    probe.sentNs = realtimeNowNs();
    const bool connected = sys().connect(probe.fd, to.get(), to.length) == 0;
    if (!connected && errno != ECONNREFUSED) return errno == EINPROGRESS ? 0 : errno;
    // The handshake ended within connect() itself.
    probe.early = ProbeAnswer{};
    probe.early->outcome = ProbeOutcome::Reached;
    probe.early->source = r.destination;
    probe.early->tcpRefused = !connected;
    return 0;
  }
  if (sys().connect(probe.fd, to.get(), to.length) != 0) return errno;
  const size_t ipHeader = family_ == AF_INET6 ? 40 : 20;
  const size_t whole = r.size;
  const size_t payload = std::min(whole > ipHeader + kUdpHeader ? whole - ipHeader - kUdpHeader : 0,
                                  kLargestUdpPayload);
  std::vector<uint8_t> data(payload, 0);
  probe.sentAt = Clock::now();
  probe.sentNs = realtimeNowNs();
  if (sys().send(probe.fd, data.data(), data.size(), MSG_NOSIGNAL) < 0) return errno;
  return 0;
}

std::vector<ProbeAnswer> SocketProber::readReady() {
  std::vector<ProbeAnswer> answers;
  // One look at every socket, so that a wake-up costs reads only on the
  // sockets that have news.
  std::vector<pollfd> look;
  look.reserve(underWay_.size());
  for (const UnderWay& p : underWay_)
    look.push_back(
        pollfd{p.fd, static_cast<short>(kind_ == ProbeKind::TcpSyn ? POLLOUT : POLLIN), 0});
  if (look.empty() || sys().poll(look.data(), look.size(), 0) <= 0) return answers;
  std::vector<UnderWay> still;
  still.reserve(underWay_.size());
  for (size_t i = 0; i < underWay_.size(); ++i) {
    UnderWay& probe = underWay_[i];
    std::optional<ProbeAnswer> answer;
    if (look[i].revents != 0 || probe.early) answer = answerOf(probe);
    if (!answer) {
      still.push_back(std::move(probe));
      continue;
    }
    answers.push_back(*answer);
    close(probe);
  }
  underWay_ = std::move(still);
  return answers;
}

std::optional<ProbeAnswer> SocketProber::answerOf(UnderWay& probe) {
  if (probe.early) {
    ProbeAnswer answer = *probe.early;
    finish(probe, answer, std::nullopt);
    return answer;
  }
  for (int n = 0; n < kReportsPerSocket; ++n) {
    const std::optional<QueuedReport> report = readQueuedReport(probe.fd);
    if (!report) break;
    if (report->kind == QueuedReport::Kind::Sent) {
      if (report->stampNs) probe.leftNs = report->stampNs;
      continue;
    }
    ProbeAnswer answer;
    if (!answerFromReport(*report, probe.request.destination, &answer)) continue;
    finish(probe, answer, report->stampNs);
    return answer;
  }
  if (kind_ == ProbeKind::TcpSyn) return handshakeEnd(probe);
  // Something listens on the port and answered.
  if (const std::optional<ReadDatagram> reply = readDatagram(probe.fd)) {
    ProbeAnswer answer;
    answer.outcome = ProbeOutcome::Reached;
    answer.source = probe.request.destination;
    finish(probe, answer, reply->stampNs);
    return answer;
  }
  return std::nullopt;
}

// Where a handshake under way stands once no report explains it.
std::optional<ProbeAnswer> SocketProber::handshakeEnd(UnderWay& probe) {
  int err = 0;
  socklen_t length = sizeof err;
  if (sys().getsockopt(probe.fd, SOL_SOCKET, SO_ERROR, &err, &length) != 0) return std::nullopt;
  ProbeAnswer answer;
  answer.source = probe.request.destination;
  if (err == ECONNREFUSED) {
    answer.outcome = ProbeOutcome::Reached;
    answer.tcpRefused = true;
    finish(probe, answer, std::nullopt);
    return answer;
  }
  if (err == ECONNRESET) {
    // The handshake ended, and the destination reset the connection after.
    answer.outcome = ProbeOutcome::Reached;
    finish(probe, answer, std::nullopt);
    return answer;
  }
  if (err != 0) {
    // No report said why: the kernel gave up, or our own side refused.
    answer.outcome = ProbeOutcome::Unreachable;
    answer.source = ProbeAddress{};
    answer.error = err;
    finish(probe, answer, std::nullopt);
    return answer;
  }
  tcp_info info{};
  length = sizeof info;
  // Past the handshake, whatever came after: a destination that accepts
  // and closes at once leaves us in CLOSE_WAIT before we look.
  if (sys().getsockopt(probe.fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      info.tcpi_state == TCP_SYN_SENT || info.tcpi_state == TCP_SYN_RECV)
    return std::nullopt;
  answer.outcome = ProbeOutcome::Reached;
  finish(probe, answer, std::nullopt);
  // The kernel timed the SYN-ACK itself; its first sample is the round trip.
  if (info.tcpi_rtt > 0) answer.rttUs = info.tcpi_rtt;
  return answer;
}

void SocketProber::finish(UnderWay& probe, ProbeAnswer& answer,
                          std::optional<int64_t> arrivedNs) const {
  answer.token = probe.request.token;
  const int64_t measuredUs =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - probe.sentAt).count();
  answer.rttUs = measuredUs;
  if (!arrivedNs) return;
  const int64_t leftNs = probe.leftNs.value_or(probe.sentNs);
  const int64_t stampedUs = (*arrivedNs - leftNs) / 1000;
  // The stamps' clock may have been stepped meanwhile; ours cannot be.
  if (stampedUs >= 0 && stampedUs <= measuredUs + kStampTrustUs) answer.rttUs = stampedUs;
}

void SocketProber::close(UnderWay& probe) const {
  if (probe.fd < 0) return;
  if (kind_ == ProbeKind::TcpSyn) {
    // A reset, not a FIN: an accepted connection must not stay open or
    // half-closed at the destination.
    const linger abort{1, 0};
    sys().setsockopt(probe.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  sys().close(probe.fd);
  probe.fd = -1;
}

void SocketProber::forgetExpired(Clock::time_point now) {
  auto expired = [&](UnderWay& p) {
    if (now - p.sentAt < kLongestWait) return false;
    close(p);
    return true;
  };
  underWay_.erase(std::remove_if(underWay_.begin(), underWay_.end(), expired), underWay_.end());
}

void SocketProber::cancel(uint64_t token) {
  auto cancelled = [&](UnderWay& p) {
    if (p.request.token != token) return false;
    close(p);
    return true;
  };
  underWay_.erase(std::remove_if(underWay_.begin(), underWay_.end(), cancelled), underWay_.end());
}

void SocketProber::cancelAll() {
  for (UnderWay& p : underWay_) close(p);
  underWay_.clear();
}

}  // namespace platform

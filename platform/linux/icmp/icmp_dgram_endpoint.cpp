#include "platform/linux/icmp/icmp_dgram_endpoint.h"

#include <time.h>
// After time.h: the header uses struct timespec without including it.
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/linux/icmp/book_address.h"
#include "platform/linux/icmp/dgram_hub.h"
#include "platform/linux/icmp/random_bytes.h"
#include "platform/linux/icmp/refused_destination.h"
#include "platform/linux/system_calls.h"

namespace platform {

namespace {

int setFlag(int sock, int level, int option) {
  const int on = 1;
  return sys().setsockopt(sock, level, option, &on, sizeof on) == 0 ? 0 : errno;
}

}  // namespace

std::unique_ptr<IcmpDgramEndpoint> IcmpDgramEndpoint::open(int* err, int family, bool apart) {
  if (family != AF_INET && family != AF_INET6) {
    if (err) *err = EAFNOSUPPORT;
    return nullptr;
  }
  const bool ipv6 = family == AF_INET6;
  auto channel = std::make_shared<DgramChannel>();
  channel->family = family;
  channel->apart = apart;
  channel->peer.family = family;
  channel->local.family = family;
  channel->sock = sys().socket(family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK,
                               ipv6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP});
  if (channel->sock < 0) {
    if (err) *err = errno;
    return nullptr;
  }
  // Ping sockets that both allow it share an identifier, and the kernel
  // then gives the replies to one of them: ours shares with nobody, so that
  // another user's socket cannot bind to it and read our answers.
  const int off = 0;
  int failed =
      sys().setsockopt(channel->sock, SOL_SOCKET, SO_REUSEADDR, &off, sizeof off) == 0 ? 0 : errno;
  if (!failed && ipv6) {
    failed = setFlag(channel->sock, IPPROTO_IPV6, IPV6_RECVERR);
    if (!failed) failed = setFlag(channel->sock, IPPROTO_IPV6, IPV6_RECVHOPLIMIT);
    if (!failed) failed = setFlag(channel->sock, IPPROTO_IPV6, IPV6_RECVPKTINFO);
  } else if (!failed) {
    failed = setFlag(channel->sock, IPPROTO_IP, IP_RECVERR);
    if (!failed) failed = setFlag(channel->sock, IPPROTO_IP, IP_RECVTTL);
    if (!failed) failed = setFlag(channel->sock, IPPROTO_IP, IP_PKTINFO);
  }
  if (!failed) {
    channel->ready = sys().eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
    if (channel->ready < 0) failed = errno;
  }
  uint8_t random[4];
  if (!failed) failed = drawRandom(random, sizeof random);
  if (!failed)
    channel->book =
        std::make_unique<OwnEchoBook>(ipv6, static_cast<uint16_t>(random[0] << 8 | random[1]),
                                      static_cast<uint16_t>(random[2] << 8 | random[3]));
  if (!failed) failed = DgramHub::instance().add(channel);
  if (failed) {
    if (err) *err = failed;
    return nullptr;  // the channel closes what it opened as it goes
  }
  return std::unique_ptr<IcmpDgramEndpoint>(new IcmpDgramEndpoint(std::move(channel)));
}

IcmpDgramEndpoint::IcmpDgramEndpoint(std::shared_ptr<DgramChannel> channel)
    : channel_(std::move(channel)) {}

IcmpDgramEndpoint::~IcmpDgramEndpoint() { DgramHub::instance().remove(channel_); }

int IcmpDgramEndpoint::pollFd() const { return channel_->ready; }

int IcmpDgramEndpoint::family() const { return channel_->family; }

int IcmpDgramEndpoint::bind(const IpAddress& local) {
  if (local.family != channel_->family) return EAFNOSUPPORT;
  const KernelAddress k = toKernel(local);
  if (sys().bind(channel_->sock, k.get(), k.length) != 0) return errno;
  std::lock_guard lock(DgramHub::instance().mu);
  channel_->local = local;
  return 0;
}

int IcmpDgramEndpoint::connect(const IpAddress& peer) {
  if (peer.family != channel_->family) return EAFNOSUPPORT;
  if (isRefusedDestination(peer)) return EACCES;
  const KernelAddress k = toKernel(peer);
  if (sys().connect(channel_->sock, k.get(), k.length) != 0) return errno;
  std::lock_guard lock(DgramHub::instance().mu);
  channel_->connected = true;
  channel_->peer = peer;
  return 0;
}

int IcmpDgramEndpoint::setTtl(int ttl) {
  if (ttl < 1 || ttl > 255) return EINVAL;
  const bool ipv6 = channel_->family == AF_INET6;
  const int rc =
      ipv6 ? sys().setsockopt(channel_->sock, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &ttl, sizeof ttl)
           : sys().setsockopt(channel_->sock, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
  return rc == 0 ? 0 : errno;
}

ssize_t IcmpDgramEndpoint::send(const uint8_t* icmp, size_t len) {
  return transmit(icmp, len, nullptr);
}

ssize_t IcmpDgramEndpoint::sendTo(const uint8_t* icmp, size_t len, const IpAddress& destination) {
  if (destination.family != channel_->family) return -EAFNOSUPPORT;
  if (isRefusedDestination(destination)) return -EACCES;
  return transmit(icmp, len, &destination);
}

ssize_t IcmpDgramEndpoint::transmit(const uint8_t* icmp, size_t len, const IpAddress* destination) {
  if (icmp == nullptr && len > 0) return -EFAULT;
  echo_nonce::Nonce nonce;
  if (const int err = drawRandom(nonce.data(), nonce.size())) return -err;
  DgramHub& hub = DgramHub::instance();
  uint64_t reports;
  std::vector<uint8_t> wire;
  {
    // Booked before it leaves, so that no answer can come before its entry.
    std::lock_guard lock(hub.mu);
    wire = channel_->book->outgoing(icmp, len, nonce);
    channel_->book->record(wire, icmp, len,
                           bookAddress(destination ? *destination : channel_->peer),
                           std::chrono::steady_clock::now());
    channel_->lastRequest = wire;
    reports = channel_->reportsSeen;
  }
  // A report that arrived earlier leaves its error pending on the socket,
  // and the next send would fail with it although the report itself is
  // already (or about to be) delivered from the error queue.
  int pending = 0;
  socklen_t pendingLen = sizeof pending;
  sys().getsockopt(channel_->sock, SOL_SOCKET, SO_ERROR, &pending, &pendingLen);

  const KernelAddress k = toKernel(destination ? *destination : channel_->peer);
  for (int attempt = 0;; ++attempt) {
    const ssize_t sent = destination ? sys().sendto(channel_->sock, wire.data(), wire.size(),
                                                    MSG_DONTWAIT | MSG_NOSIGNAL, k.get(), k.length)
                                     : sys().send(channel_->sock, wire.data(), wire.size(),
                                                  MSG_DONTWAIT | MSG_NOSIGNAL);
    // The caller counts its own bytes; the nonce is none of them.
    if (sent >= 0) return static_cast<ssize_t>(std::min(static_cast<size_t>(sent), len));
    const int error = errno;
    if (attempt > 0) return -error;
    // Only a failure that an ICMP report caused is worth one more try; the
    // error queue says whether there was one.
    std::lock_guard lock(hub.mu);
    hub.readErrors(*channel_);
    if (channel_->reportsSeen == reports) return -error;
  }
}

ssize_t IcmpDgramEndpoint::recvFrom(uint8_t* buf, size_t len, IpAddress* from) {
  return DgramHub::instance().pop(*channel_, buf, len, from);
}

}  // namespace platform

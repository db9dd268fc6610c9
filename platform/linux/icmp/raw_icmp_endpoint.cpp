#include "platform/linux/icmp/raw_icmp_endpoint.h"

#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/linux/icmp/book_address.h"
#include "platform/linux/icmp/random_bytes.h"
#include "platform/linux/icmp/raw_icmp_endpoint_filter.h"
#include "platform/linux/icmp/refused_destination.h"
#include "platform/linux/system_calls.h"
#include "platform/wire/echo_match_book.h"

namespace platform {
namespace {

using Clock = OwnEchoBook::Clock;

// From linux/icmp.h, whose other declarations clash with the C library's.
constexpr int kIcmpFilter = 1;
constexpr unsigned kIcmpEcho = 8;
struct IcmpFilter {
  uint32_t data;
};

// A whole IPv4 datagram can be no longer; reading into less would cut the
// answers whose checksum is redone on the way up.
constexpr size_t kLargestDatagram = 65536;
// Foreign datagrams read in one call before the caller is told that none
// of ours waits; the socket stays readable, so the wait looks again.
constexpr int kReadsPerCall = 64;
constexpr int kPendingErrorsSkipped = 4;
constexpr int kIdentifierDraws = 16;  // identifiers tried against those in use
// Far more than can come in the few calls before the filters.
constexpr int kDrainedBeforeFilters = 256;

// An ICMP error for a connected raw socket also leaves a pending socket
// error, which recv() reports once before the datagram itself; the caller
// wants the datagram, which says the same and more.
bool isReportedIcmpError(int err) {
  return err == ECONNREFUSED || err == EHOSTUNREACH || err == ENETUNREACH || err == EPROTO ||
         err == ENOPROTOOPT || err == EMSGSIZE || err == EACCES || err == ETIMEDOUT;
}

int resultOf(int rc) { return rc == 0 ? 0 : errno; }

int attachFilter(int fd, bool ipv6, const std::vector<uint16_t>& identifiers) {
  std::vector<sock_filter> program = ownAnswersFilter(ipv6, identifiers);
  sock_fprog fprog{static_cast<unsigned short>(program.size()), program.data()};
  return resultOf(sys().setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &fprog, sizeof fprog));
}

// The raw endpoints of the process, by family, with the books of what each
// sent. One lock guards the list and every book in it.
class RawRegistry {
 public:
  static RawRegistry& instance() {
    static RawRegistry* registry = new RawRegistry;  // endpoints may outlive statics
    return *registry;
  }

  std::mutex mu;

  // Gives the socket a book under a fresh random identifier and puts the
  // filter of the family's identifiers on it and on its kin; one kept
  // `apart` has a filter of its own identifier alone and is kin to none.
  // 0 or errno.
  int join(int fd, bool ipv6, bool apart, std::shared_ptr<OwnEchoBook>* book) {
    std::lock_guard lock(mu);
    uint8_t random[4];
    uint16_t identifier = 0;
    for (int draw = 0;; ++draw) {
      if (const int err = drawRandom(random, sizeof random)) return err;
      identifier = static_cast<uint16_t>(random[0] << 8 | random[1]);
      if (!inUse(ipv6, identifier)) break;
      if (draw == kIdentifierDraws) return EADDRINUSE;
    }
    const auto first = static_cast<uint16_t>(random[2] << 8 | random[3]);
    auto joined = std::make_shared<OwnEchoBook>(ipv6, identifier, first);
    std::vector<uint16_t> ids = apart ? std::vector<uint16_t>{} : identifiers(ipv6);
    ids.push_back(identifier);
    if (const int err = attachFilter(fd, ipv6, ids)) return err;
    members_.push_back(Member{fd, joined, apart});
    if (!apart) refilter(ipv6, fd);
    *book = std::move(joined);
    return 0;
  }

  void leave(int fd) {
    std::lock_guard lock(mu);
    for (auto it = members_.begin(); it != members_.end(); ++it) {
      if (it->fd != fd) continue;
      const bool ipv6 = it->book->ipv6();
      const bool apart = it->apart;
      members_.erase(it);
      if (!apart) refilter(ipv6, -1);
      return;
    }
  }

  // Caller holds `mu`. Whether the answer that the socket `reader` read is
  // to a request of `only` (or, without it, of any endpoint of the family);
  // if so it is rewritten for the page and its new length given, else 0.
  size_t restore(bool ipv6, const OwnEchoBook* only, uint8_t* answer, size_t len,
                 const OwnEchoBook::Address& source, int reader) {
    const std::optional<uint16_t> id = answerIdentifier(ipv6, answer, len);
    if (!id) return 0;
    for (const Member& m : members_) {
      if (m.book->ipv6() != ipv6 || m.book->identifier() != *id) continue;
      if ((only != nullptr || m.apart) && m.book.get() != only) return 0;
      return m.book->restore(answer, len, source, Clock::now(), reader);
    }
    return 0;
  }

 private:
  struct Member {
    int fd;
    std::shared_ptr<OwnEchoBook> book;
    bool apart;
  };

  bool inUse(bool ipv6, uint16_t identifier) const {
    for (const Member& m : members_)
      if (m.book->ipv6() == ipv6 && m.book->identifier() == identifier) return true;
    return false;
  }

  std::vector<uint16_t> identifiers(bool ipv6) const {
    std::vector<uint16_t> ids;
    for (const Member& m : members_)
      if (m.book->ipv6() == ipv6 && !m.apart) ids.push_back(m.book->identifier());
    return ids;
  }

  // The family's sockets other than `except` learn the new set. One that
  // cannot takes no filter at all: it then hears more than it needs, and
  // the endpoint's own check drops it, but never misses an answer.
  void refilter(bool ipv6, int except) {
    const std::vector<uint16_t> ids = identifiers(ipv6);
    for (const Member& m : members_) {
      if (m.fd == except || m.book->ipv6() != ipv6 || m.apart) continue;
      if (attachFilter(m.fd, ipv6, ids) != 0) {
        int unused = 0;
        sys().setsockopt(m.fd, SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused);
      }
    }
  }

  std::vector<Member> members_;
};

// Only the answers and reports a ping can get: echo replies, and the
// reports of a request that did not arrive.
int filterIcmpv6Types(int fd) {
  icmp6_filter filter;
  ICMP6_FILTER_SETBLOCKALL(&filter);
  ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &filter);
  ICMP6_FILTER_SETPASS(ICMP6_DST_UNREACH, &filter);
  ICMP6_FILTER_SETPASS(ICMP6_PACKET_TOO_BIG, &filter);
  ICMP6_FILTER_SETPASS(ICMP6_TIME_EXCEEDED, &filter);
  return resultOf(sys().setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter));
}

// A raw socket hears every ICMP message of the namespace from the moment
// it exists; what came before its filters sits in its queue and would wake
// a wait for nothing. It takes a filter that keeps everything out, and
// loses what it heard before; the real filters follow.
int closeTheDoor(int fd) {
  sock_filter rejectAll{BPF_RET | BPF_K, 0, 0, 0};
  sock_fprog fprog{1, &rejectAll};
  if (sys().setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &fprog, sizeof fprog) != 0) return errno;
  uint8_t byte;
  for (int drained = 0; drained < kDrainedBeforeFilters; ++drained)
    if (sys().recv(fd, &byte, sizeof byte, MSG_DONTWAIT | MSG_TRUNC) < 0 && errno != EINTR) break;
  return 0;
}

int filterIcmpTypes(int fd) {
  // Bits set in the filter are the ICMP types the socket never delivers.
  IcmpFilter filter{1u << kIcmpEcho};
  return resultOf(sys().setsockopt(fd, SOL_RAW, kIcmpFilter, &filter, sizeof filter));
}

}  // namespace

std::unique_ptr<IcmpEndpoint> RawIcmpEndpoint::open(int* err, int family, bool apart) {
  if (family != AF_INET && family != AF_INET6) {
    if (err) *err = EAFNOSUPPORT;
    return nullptr;
  }
  const bool ipv6 = family == AF_INET6;
  const int fd =
      sys().socket(family, SOCK_RAW | SOCK_CLOEXEC, ipv6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP});
  if (fd < 0) {
    if (err) *err = errno;
    return nullptr;
  }
  int failed = closeTheDoor(fd);
  if (failed == 0) failed = ipv6 ? filterIcmpv6Types(fd) : filterIcmpTypes(fd);
  std::shared_ptr<OwnEchoBook> book;
  if (failed == 0) failed = RawRegistry::instance().join(fd, ipv6, apart, &book);
  if (failed != 0) {
    if (err) *err = failed;
    sys().close(fd);
    return nullptr;
  }
  return std::unique_ptr<IcmpEndpoint>(new RawIcmpEndpoint(fd, family, apart, std::move(book)));
}

RawIcmpEndpoint::RawIcmpEndpoint(int fd, int family, bool apart, std::shared_ptr<OwnEchoBook> book)
    : fd_(fd), family_(family), apart_(apart), book_(std::move(book)) {
  peer_.family = family;
  heldFrom_.family = family;
}

RawIcmpEndpoint::~RawIcmpEndpoint() {
  RawRegistry::instance().leave(fd_);
  sys().close(fd_);
}

uint16_t RawIcmpEndpoint::wireIdentifier() const {
  std::lock_guard lock(RawRegistry::instance().mu);
  return book_->identifier();
}

int RawIcmpEndpoint::bind(const IpAddress& local) {
  if (local.family != family_) return EAFNOSUPPORT;
  const KernelAddress k = toKernel(local);
  return resultOf(sys().bind(fd_, k.get(), k.length));
}

int RawIcmpEndpoint::connect(const IpAddress& peer) {
  if (peer.family != family_) return EAFNOSUPPORT;
  if (isRefusedDestination(peer)) return EACCES;
  const KernelAddress k = toKernel(peer);
  if (sys().connect(fd_, k.get(), k.length) != 0) return errno;
  connected_ = true;
  peer_ = peer;
  return 0;
}

int RawIcmpEndpoint::setTtl(int ttl) {
  if (ttl < 1 || ttl > 255) return EINVAL;
  if (family_ == AF_INET6)
    return resultOf(sys().setsockopt(fd_, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &ttl, sizeof ttl));
  return resultOf(sys().setsockopt(fd_, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl));
}

ssize_t RawIcmpEndpoint::send(const uint8_t* icmp, size_t len) {
  return transmit(icmp, len, nullptr);
}

ssize_t RawIcmpEndpoint::sendTo(const uint8_t* icmp, size_t len, const IpAddress& destination) {
  if (destination.family != family_) return -EAFNOSUPPORT;
  if (isRefusedDestination(destination)) return -EACCES;
  return transmit(icmp, len, &destination);
}

ssize_t RawIcmpEndpoint::transmit(const uint8_t* icmp, size_t len, const IpAddress* destination) {
  if (icmp == nullptr && len > 0) return -EFAULT;
  echo_nonce::Nonce nonce;
  if (const int err = drawRandom(nonce.data(), nonce.size())) return -err;
  std::vector<uint8_t> wire;
  {
    // Booked before it leaves, so that no answer can come before its entry.
    std::lock_guard lock(RawRegistry::instance().mu);
    wire = book_->outgoing(icmp, len, nonce);
    book_->record(wire, icmp, len, bookAddress(destination ? *destination : peer_), Clock::now());
  }
  ssize_t n;
  if (destination) {
    const KernelAddress k = toKernel(*destination);
    n = sys().sendto(fd_, wire.data(), wire.size(), MSG_NOSIGNAL, k.get(), k.length);
  } else {
    n = sys().send(fd_, wire.data(), wire.size(), MSG_NOSIGNAL);
  }
  if (n < 0) return -errno;
  // The caller counts its own bytes; the nonce is none of them.
  return static_cast<ssize_t>(std::min(static_cast<size_t>(n), len));
}

bool RawIcmpEndpoint::fillHeld() {
  if (holding_) return true;
  if (held_.empty()) held_.resize(kLargestDatagram);
  const bool ipv6 = family_ == AF_INET6;
  int errorsSkipped = 0;
  for (int reads = 0; reads < kReadsPerCall; ++reads) {
    sockaddr_storage name{};
    iovec iov{held_.data(), held_.size()};
    msghdr msg{};
    msg.msg_name = &name;
    msg.msg_namelen = sizeof name;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    const ssize_t n = sys().recvmsg(fd_, &msg, MSG_DONTWAIT);
    if (n < 0) {
      const int err = errno;
      if (err == EINTR || (isReportedIcmpError(err) && errorsSkipped++ < kPendingErrorsSkipped))
        continue;
      lastError_ = err;
      return false;
    }
    const auto length = static_cast<size_t>(n);
    IpAddress from;
    from.family = family_;
    if (ipv6) {
      if (!fromKernel(reinterpret_cast<const sockaddr*>(&name), msg.msg_namelen, &from)) continue;
    } else {
      if (length < 20) continue;
      uint32_t source;
      std::memcpy(&source, held_.data() + 12, 4);
      from = IpAddress(source);
    }
    size_t kept;
    {
      std::lock_guard lock(RawRegistry::instance().mu);
      kept = RawRegistry::instance().restore(ipv6, connected_ || apart_ ? book_.get() : nullptr,
                                             held_.data(), length, bookAddress(from), fd_);
    }
    if (kept == 0) continue;  // another program's, a replay or a forgery: dropped
    holding_ = true;
    heldLength_ = kept;
    heldFrom_ = from;
    return true;
  }
  lastError_ = EAGAIN;
  return false;
}

bool RawIcmpEndpoint::hasAnswer() {
  if (fillHeld()) return true;
  if (lastError_ == EAGAIN || lastError_ == EWOULDBLOCK) return false;
  // A failure is news the caller's recv() should hear; it is kept for it.
  heldError_ = lastError_;
  return true;
}

ssize_t RawIcmpEndpoint::recvFrom(uint8_t* buf, size_t len, IpAddress* from) {
  if (heldError_ != 0) {
    const int err = heldError_;
    heldError_ = 0;
    return -err;
  }
  if (!fillHeld()) return -lastError_;
  holding_ = false;
  const size_t kept = heldLength_ < len ? heldLength_ : len;
  if (kept > 0) std::memcpy(buf, held_.data(), kept);
  if (from != nullptr) *from = heldFrom_;
  return static_cast<ssize_t>(kept);
}

}  // namespace platform

/*
 * Opens and drives an IPv4 ICMP socket of the raw kind. open() makes the descriptor, installs a
 * kernel filter on it and then wraps it in an object, whose destructor closes it. Calls that set
 * state return 0 or a positive errno value, while sends and receives return a byte count or a
 * negated errno value, so a caller must not mix the two forms. Addresses of another family are
 * refused before the kernel is asked.
 */
#include "platform/linux/raw_icmp_endpoint.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/system_calls.h"

namespace platform {
namespace {

// From linux/icmp.h, whose other declarations clash with the C library's.
constexpr int kIcmpFilter = 1;
constexpr unsigned kIcmpEcho = 8;
struct IcmpFilter {
  uint32_t data;
};

sockaddr_in inetAddress(uint32_t addr) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = addr;
  return sa;
}

// An ICMP error for a connected raw socket also leaves a pending socket
// error, which recv() reports once before the datagram itself; the caller
// wants the datagram, which says the same and more.
bool isReportedIcmpError(int err) {
  return err == ECONNREFUSED || err == EHOSTUNREACH || err == ENETUNREACH || err == EPROTO ||
         err == ENOPROTOOPT || err == EMSGSIZE || err == EACCES || err == ETIMEDOUT;
}

int resultOf(int rc) { return rc == 0 ? 0 : errno; }
ssize_t countOf(ssize_t n) { return n < 0 ? -errno : n; }

}  // namespace

std::unique_ptr<IcmpEndpoint> RawIcmpEndpoint::open(int* err, int family) {
  if (family != AF_INET) {
    if (err) *err = EAFNOSUPPORT;
    return nullptr;
  }
  const int fd = sys().socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    if (err) *err = errno;
    return nullptr;
  }
  // Bits set in the filter are the ICMP types the socket never delivers.
  IcmpFilter filter{1u << kIcmpEcho};
  // The descriptor has no owner yet, so this path closes it by hand. errno is saved first because
  // close() may overwrite it.
  if (sys().setsockopt(fd, SOL_RAW, kIcmpFilter, &filter, sizeof filter) != 0) {
    if (err) *err = errno;
    sys().close(fd);
    return nullptr;
  }
  return std::unique_ptr<IcmpEndpoint>(new RawIcmpEndpoint(fd));
}

RawIcmpEndpoint::~RawIcmpEndpoint() { sys().close(fd_); }

int RawIcmpEndpoint::bind(const IpAddress& local) {
  if (local.family != AF_INET) return EAFNOSUPPORT;
  const sockaddr_in sa = inetAddress(local.ipv4());
  return resultOf(sys().bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
}

int RawIcmpEndpoint::connect(const IpAddress& peer) {
  if (peer.family != AF_INET) return EAFNOSUPPORT;
  const sockaddr_in sa = inetAddress(peer.ipv4());
  return resultOf(sys().connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
}

int RawIcmpEndpoint::setTtl(int ttl) {
  return resultOf(sys().setsockopt(fd_, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl));
}

ssize_t RawIcmpEndpoint::send(const uint8_t* icmp, size_t len) {
  return countOf(sys().send(fd_, icmp, len, MSG_NOSIGNAL));
}

ssize_t RawIcmpEndpoint::sendTo(const uint8_t* icmp, size_t len, const IpAddress& destination) {
  if (destination.family != AF_INET) return -EAFNOSUPPORT;
  const sockaddr_in sa = inetAddress(destination.ipv4());
  return countOf(sys().sendto(fd_, icmp, len, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa),
                              sizeof sa));
}

ssize_t RawIcmpEndpoint::recvFrom(uint8_t* buf, size_t len, IpAddress* from) {
  // Attempts 0 to 3 may each skip one pending error; the fifth recv() returns whatever error it
  // meets, so a run of errors cannot keep the caller here. EAGAIN is not on the skipped list and
  // returns at once.
  constexpr int kPendingErrorsSkipped = 4;
  for (int attempt = 0;; ++attempt) {
    const ssize_t n = sys().recv(fd_, buf, len, MSG_DONTWAIT);
    if (n >= 0) {
      // A raw IPv4 socket delivers the IP header too, with the source address in bytes 12 to 15. A
      // read shorter than the 20-byte minimum header leaves *from untouched.
      if (from != nullptr && n >= 20) {
        uint32_t source;
        std::memcpy(&source, buf + 12, 4);
        *from = IpAddress(source);
      }
      return n;
    }
    if (!isReportedIcmpError(errno) || attempt == kPendingErrorsSkipped) return -errno;
  }
}

}  // namespace platform

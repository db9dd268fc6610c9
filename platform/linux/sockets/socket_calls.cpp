// The socket calls of the real layer. Stream sockets are plain descriptors;
// raw ICMP sockets are endpoints (icmp_endpoint.h) reached through the
// handle table, so every call dispatches on the kind of its handle.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/linux/lookups/nss_lookup.h"
#include "platform/linux/poll_wait.h"
#include "platform/linux/sockets/socket_options.h"
#include "platform/linux/sockets/sockets.h"
#include "platform/linux/sockets/tcp_connect.h"
#include "platform/linux/system_calls.h"
#include "platform/linux/wsa_error.h"

namespace platform {
namespace {

// Records the error for WSAGetLastError() and yields SOCKET_ERROR, so a failing path is a single
// return statement.
int32_t fail(int32_t wsaError) {
  setLastWsaError(wsaError);
  return SOCKET_ERROR;
}

// Takes a positive errno value. The negated counts that endpoints return must have their sign
// turned first.
int32_t failErrno(int err) { return fail(wsaFromErrno(err)); }

// The record of the blocking lookup lives until the next call on the thread.
struct ThreadHostRecord {
  // Elements of type char* give the storage the alignment of a pointer, for the record that is
  // later cast onto it.
  std::unique_ptr<char*[]> area;
  size_t words = 0;
};
thread_local ThreadHostRecord t_hostRecord;

// Checks a caller's IPv4 address record; 0 or the error to report.
int32_t checkAddress(const SockAddrIn* addr, int32_t addrlen) {
  if (addr == nullptr || addrlen < static_cast<int32_t>(sizeof(SockAddrIn))) return wsa::EFAULT_;
  if (addr->sin_family != AF_INET_) return wsa::EAFNOSUPPORT_;
  return 0;
}

// Checks a caller's IPv6 address record; 0 or the error to report.
int32_t checkAddress6(const SockAddrIn6* addr, int32_t addrlen) {
  if (addr == nullptr || addrlen < static_cast<int32_t>(sizeof(SockAddrIn6))) return wsa::EFAULT_;
  if (addr->sin6_family != AF_INET6_) return wsa::EAFNOSUPPORT_;
  return 0;
}

// Nothing is byte-swapped here, so the caller's record must already hold its port in network byte
// order.
sockaddr_in6 toLinux6(const SockAddrIn6& a) {
  sockaddr_in6 sa{};
  sa.sin6_family = AF_INET6;
  sa.sin6_port = a.sin6_port;
  sa.sin6_flowinfo = a.sin6_flowinfo;
  std::memcpy(&sa.sin6_addr, a.sin6_addr, 16);
  sa.sin6_scope_id = a.sin6_scope_id;
  return sa;
}

sockaddr_in toLinux(const SockAddrIn& a) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = a.sin_port;
  std::memcpy(&sa.sin_addr, a.sin_addr, 4);
  return sa;
}

IpAddress addressOf6(const SockAddrIn6& a) { return IpAddress::ipv6(a.sin6_addr, a.sin6_scope_id); }

// Writes the sender of a datagram as the caller's record of its family:
// 0, or the error when the caller's room is too small.
int32_t writeSender(const IpAddress& from, SockAddrInet* out, int32_t* outlen) {
  // Two null pointers mean that the sender is not wanted; one alone is an error.
  if (out == nullptr && outlen == nullptr) return 0;
  if (out == nullptr || outlen == nullptr) return wsa::EFAULT_;
  if (from.isIpv6()) {
    // *outlen is the room on entry and the size written on return. The record is built in a local
    // and copied, so a refused call leaves the caller's memory as it was.
    if (*outlen < static_cast<int32_t>(sizeof(SockAddrIn6))) return wsa::EFAULT_;
    SockAddrIn6 a{};
    a.sin6_family = AF_INET6_;
    std::memcpy(a.sin6_addr, from.bytes, 16);
    a.sin6_scope_id = from.scopeId;
    std::memcpy(out, &a, sizeof a);
    *outlen = sizeof a;
    return 0;
  }
  if (*outlen < static_cast<int32_t>(sizeof(SockAddrIn))) return wsa::EFAULT_;
  SockAddrIn a{};
  a.sin_family = AF_INET_;
  std::memcpy(a.sin_addr, from.bytes, 4);
  std::memcpy(out, &a, sizeof a);
  *outlen = sizeof a;
  return 0;
}

// The four bytes keep their order in memory, so the number is in network byte order, the form that
// s_addr takes.
uint32_t addressOf(const SockAddrIn& a) {
  uint32_t v;
  std::memcpy(&v, a.sin_addr, 4);
  return v;
}

// Sockets-layer flag bits: 1 out-of-band, 2 peek, 4 do not route.
int linuxFlags(int32_t flags) {
  // With MSG_NOSIGNAL a send on a broken stream fails with EPIPE instead of raising SIGPIPE, which
  // by default ends the process. Flags of 5 become MSG_NOSIGNAL | MSG_OOB | MSG_DONTROUTE; bits
  // other than the three known ones are dropped.
  int f = MSG_NOSIGNAL;
  if (flags & 1) f |= MSG_OOB;
  if (flags & 2) f |= MSG_PEEK;
  if (flags & 4) f |= MSG_DONTROUTE;
  return f;
}

}  // namespace

// Looks the name up into a local HostData, then flattens that into the calling thread's own block.
// The caller gets a pointer into the block and must neither free it nor use it after the thread
// has ended.
HostEnt* LinuxSockets::gethostbyname(const char* name) {
  HostData host;
  if (const int32_t err = lookupHostByName(name, &host); err != 0) {
    setLastWsaError(err);
    return nullptr;
  }
  const size_t need = packedSize(host);
  // Rounds the bytes up to whole pointers: with 8-byte pointers, 41 bytes give (41 + 7) / 8 = 6
  // words, or 48 bytes.
  const size_t words = (need + sizeof(char*) - 1) / sizeof(char*);
  auto& rec = t_hostRecord;
  // The block grows but does not shrink, so a smaller answer reuses it. Growing frees the old
  // block, and a record returned earlier goes with it.
  if (rec.words < words) {
    rec.area = std::make_unique<char*[]>(words);
    rec.words = words;
  }
  auto* buf = reinterpret_cast<char*>(rec.area.get());
  if (!packHostEnt(host, buf, static_cast<int32_t>(rec.words * sizeof(char*)))) {
    setLastWsaError(wsa::ENOBUFS_);
    return nullptr;
  }
  return reinterpret_cast<HostEnt*>(buf);
}

// Streams enter the table as bare descriptors, ICMP sockets as endpoint objects that the table
// then owns. The raw IPv6 case has to come first, because the family check further down turns away
// whatever IPv6 request is left.
SOCKET LinuxSockets::socket(int32_t af, int32_t type, int32_t protocol) {
  if (af != AF_INET_ && af != AF_INET6_) return fail(wsa::EAFNOSUPPORT_);
  if (af == AF_INET6_ && type == SOCK_RAW_) {
    if (protocol != IPPROTO_ICMPV6_) return fail(wsa::EPROTONOSUPPORT_);
    int err = 0;
    auto endpoint = openIcmpEndpoint(AF_INET6, &err);
    // A null endpoint with err still 0 brings no cause of its own, so it is reported as a lack of
    // permission.
    if (!endpoint) return failErrno(err == 0 ? EACCES : err);
    return table_.addIcmp(std::move(endpoint));
  }
  if (type == SOCK_STREAM_) {
    if (protocol != 0 && protocol != IPPROTO_TCP_) return fail(wsa::EPROTONOSUPPORT_);
    const int domain = af == AF_INET6_ ? AF_INET6 : AF_INET;
    // Protocol 0 and TCP end up as the same socket. SOCK_CLOEXEC keeps the descriptor from leaking
    // into programs started by exec.
    const int fd = sys().socket(domain, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return failFromErrno();
    return table_.addStream(fd);
  }
  // IPv6 streams and raw sockets have returned by now. Another IPv6 type fails here as a family
  // error, while the same type under IPv4 falls through to 10044.
  if (af != AF_INET_) return fail(wsa::EAFNOSUPPORT_);
  if (type == SOCK_RAW_) {
    if (protocol != IPPROTO_ICMP_) return fail(wsa::EPROTONOSUPPORT_);
    int err = 0;
    auto endpoint = openIcmpEndpoint(&err);
    if (!endpoint) return failErrno(err == 0 ? EACCES : err);
    return table_.addIcmp(std::move(endpoint));
  }
  return fail(10044);  // socket type not supported
}

int32_t LinuxSockets::bind(SOCKET s, const SockAddrIn* addr, int32_t addrlen) {
  if (!table_.contains(s)) return fail(wsa::ENOTSOCK_);
  if (const int32_t err = checkAddress(addr, addrlen)) return fail(err);
  // An endpoint is bound by address alone; the port in the record plays no part.
  if (IcmpEndpoint* ep = table_.icmpEndpoint(s)) {
    const int err = ep->bind(addressOf(*addr));
    return err == 0 ? 0 : failErrno(err);
  }
  const sockaddr_in sa = toLinux(*addr);
  if (sys().bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return failFromErrno();
  return 0;
}

int32_t LinuxSockets::connect(SOCKET s, const SockAddrIn* addr, int32_t addrlen) {
  if (!table_.contains(s)) return fail(wsa::ENOTSOCK_);
  if (const int32_t err = checkAddress(addr, addrlen)) return fail(err);
  if (IcmpEndpoint* ep = table_.icmpEndpoint(s)) {
    const int err = ep->connect(addressOf(*addr));
    return err == 0 ? 0 : failErrno(err);
  }
  // The attempt on a stream is made with the limit kConnectBound. Its result is read like an
  // endpoint's: 0, or a positive errno value.
  const int err = connectWithin(s, toLinux(*addr), kConnectBound);
  return err == 0 ? 0 : failErrno(err);
}

int32_t LinuxSockets::bind6(SOCKET s, const SockAddrIn6* addr, int32_t addrlen) {
  if (!table_.contains(s)) return fail(wsa::ENOTSOCK_);
  if (const int32_t err = checkAddress6(addr, addrlen)) return fail(err);
  if (IcmpEndpoint* ep = table_.icmpEndpoint(s)) {
    const int err = ep->bind(addressOf6(*addr));
    return err == 0 ? 0 : failErrno(err);
  }
  const sockaddr_in6 sa = toLinux6(*addr);
  if (sys().bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return failFromErrno();
  return 0;
}

int32_t LinuxSockets::connect6(SOCKET s, const SockAddrIn6* addr, int32_t addrlen) {
  if (!table_.contains(s)) return fail(wsa::ENOTSOCK_);
  if (const int32_t err = checkAddress6(addr, addrlen)) return fail(err);
  if (IcmpEndpoint* ep = table_.icmpEndpoint(s)) {
    const int err = ep->connect(addressOf6(*addr));
    return err == 0 ? 0 : failErrno(err);
  }
  const sockaddr_in6 sa = toLinux6(*addr);
  const int err =
      connectWithin(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa, kConnectBound);
  return err == 0 ? 0 : failErrno(err);
}

int32_t LinuxSockets::sendto6(SOCKET s, const void* buf, int32_t len, int32_t flags,
                              const SockAddrIn6* to, int32_t tolen) {
  // Without a destination the address family does not matter, so the shared path serves streams
  // and connected endpoints alike. With one, the call is for IPv6 endpoints, and a stream handle
  // is refused below.
  if (to == nullptr) return sendto(s, buf, len, flags, nullptr, 0);
  bool known = false, ttlZero = false;
  // The lambda just copies the flag out, so the table's lock is free again before the send, which
  // may take time. The result of with() doubles as the check that the handle is known.
  known = table_.with(s, [&](SocketEntry& e) { ttlZero = e.ttlZero; });
  if (!known) return fail(wsa::ENOTSOCK_);
  if (len < 0 || (buf == nullptr && len > 0)) return fail(wsa::EFAULT_);
  if (const int32_t err = checkAddress6(to, tolen)) return fail(err);
  IcmpEndpoint* ep = table_.icmpEndpoint(s);
  if (ep == nullptr) return fail(wsa::EAFNOSUPPORT_);
  if (ep->family() != AF_INET6) return fail(wsa::EAFNOSUPPORT_);
  // A hop limit of 0, as a time to live of 0, expires before it leaves.
  if (ttlZero) return len;
  const ssize_t n =
      ep->sendTo(static_cast<const uint8_t*>(buf), static_cast<size_t>(len), addressOf6(*to));
  return n < 0 ? failErrno(static_cast<int>(-n)) : static_cast<int32_t>(n);
}

int32_t LinuxSockets::recvfrom(SOCKET s, void* buf, int32_t len, int32_t flags, SockAddrInet* from,
                               int32_t* fromlen) {
  // A null endpoint means either a stream or an unknown handle; recv() tells them apart and
  // reports ENOTSOCK_ for the latter. For a stream, from and fromlen are left untouched.
  IcmpEndpoint* ep = table_.icmpEndpoint(s);
  if (ep == nullptr) return recv(s, buf, len, flags);
  if (len < 0 || (buf == nullptr && len > 0)) return fail(wsa::EFAULT_);
  // Checked before the wait, so that a lone pointer fails at once and not after a datagram has
  // been taken off the endpoint.
  if ((from == nullptr) != (fromlen == nullptr)) return fail(wsa::EFAULT_);
  IpAddress sender;
  const int32_t n = receiveIcmp(ep, static_cast<uint8_t*>(buf), len, &sender);
  // receiveIcmp() has already recorded the error, so the result is passed on without a second
  // fail().
  if (n < 0) return n;
  if (const int32_t err = writeSender(sender, from, fromlen)) return fail(err);
  return n;
}

int32_t LinuxSockets::receiveIcmp(IcmpEndpoint* ep, uint8_t* bytes, int32_t len,
                                  IpAddress* sender) {
  // Blocks like a real socket: sleep until the endpoint has a datagram.
  for (;;) {
    // Reading comes before waiting, so a datagram that is already queued returns without a sleep.
    // Readiness does not promise a datagram either: another -EAGAIN after a wake-up simply leads
    // back to the wait.
    const ssize_t n = ep->recvFrom(bytes, static_cast<size_t>(len), sender);
    if (n >= 0) return static_cast<int32_t>(n);
    if (n != -EAGAIN && n != -EWOULDBLOCK && n != -EINTR) return failErrno(static_cast<int>(-n));
    // An interrupted read is retried directly; the wait is for an endpoint that had nothing to
    // give.
    if (n != -EINTR && !waitReadable(ep->pollFd())) return failFromErrno();
  }
}

int32_t LinuxSockets::send(SOCKET s, const void* buf, int32_t len, int32_t flags) {
  return sendto(s, buf, len, flags, nullptr, 0);
}

// The common path of send(), sendto() and sendto6() without an address. Handle, buffer and address
// are checked in that order, which decides the error reported when several are wrong. The test for
// a zero time to live follows them, so bad arguments still fail before the full length is reported
// as sent.
int32_t LinuxSockets::sendto(SOCKET s, const void* buf, int32_t len, int32_t flags,
                             const SockAddrIn* to, int32_t tolen) {
  bool known = false, ttlZero = false;
  known = table_.with(s, [&](SocketEntry& e) { ttlZero = e.ttlZero; });
  if (!known) return fail(wsa::ENOTSOCK_);
  if (len < 0 || (buf == nullptr && len > 0)) return fail(wsa::EFAULT_);
  if (to != nullptr)
    if (const int32_t err = checkAddress(to, tolen)) return fail(err);
  // A datagram with no time to live expires before it leaves the host.
  if (ttlZero) return len;
  const auto* bytes = static_cast<const uint8_t*>(buf);
  if (IcmpEndpoint* ep = table_.icmpEndpoint(s)) {
    // An address given here serves this one send; without it the endpoint relies on the peer set
    // by an earlier connect().
    const ssize_t n = to ? ep->sendTo(bytes, static_cast<size_t>(len), addressOf(*to))
                         : ep->send(bytes, static_cast<size_t>(len));
    return n < 0 ? failErrno(static_cast<int>(-n)) : static_cast<int32_t>(n);
  }
  // A connected stream socket ignores the address, as the sockets layer does.
  const ssize_t n = sys().send(s, bytes, static_cast<size_t>(len), linuxFlags(flags));
  return n < 0 ? failFromErrno() : static_cast<int32_t>(n);
}

int32_t LinuxSockets::recv(SOCKET s, void* buf, int32_t len, int32_t flags) {
  if (!table_.contains(s)) return fail(wsa::ENOTSOCK_);
  if (len < 0 || (buf == nullptr && len > 0)) return fail(wsa::EFAULT_);
  auto* bytes = static_cast<uint8_t*>(buf);
  // recv() has nowhere to put the sender, hence the nullptr.
  if (IcmpEndpoint* ep = table_.icmpEndpoint(s)) return receiveIcmp(ep, bytes, len, nullptr);
  // MSG_NOSIGNAL concerns sends, so it is taken out of the shared translation. A result of 0 for a
  // nonzero length means that the peer has closed its side.
  const ssize_t n =
      sys().recv(s, bytes, static_cast<size_t>(len), linuxFlags(flags) & ~MSG_NOSIGNAL);
  return n < 0 ? failFromErrno() : static_cast<int32_t>(n);
}

int32_t LinuxSockets::setsockopt(SOCKET s, int32_t level, int32_t optname, const void* optval,
                                 int32_t optlen) {
  if (!table_.contains(s)) return fail(wsa::ENOTSOCK_);
  // Option values are read as 32-bit integers. A longer value is accepted, but its first four
  // bytes alone count, and memcpy() spares the caller any alignment rule.
  if (optval == nullptr || optlen < 4) return fail(wsa::EFAULT_);
  int32_t value;
  std::memcpy(&value, optval, 4);
  IcmpEndpoint* ep = table_.icmpEndpoint(s);

  // The hop limit of an ICMPv6 endpoint works as the time to live does.
  const bool hopLimit = level == IPPROTO_IPV6_ && optname == IPV6_UNICAST_HOPS_;
  if (hopLimit) {
    if (ep == nullptr || ep->family() != AF_INET6) return fail(wsa::ENOPROTOOPT_);
    if (value < 0 || value > 255) return fail(wsa::EINVAL_);
    // A value of 0 is not passed to the endpoint, which keeps its former limit. After 64 and then
    // 0, the endpoint still holds 64, and the flag set below is what stops the sends.
    if (value > 0)
      if (const int err = ep->setTtl(value); err != 0) return failErrno(err);
    // Updated after setTtl() has succeeded, so a failed call leaves the flag as it was. A nonzero
    // value clears it and lets sends out again.
    table_.with(s, [&](SocketEntry& e) { e.ttlZero = value == 0; });
    return 0;
  }
  if (level == IPPROTO_IP_ && optname == IP_TTL_) {
    if (ep != nullptr && ep->family() != AF_INET) return fail(wsa::ENOPROTOOPT_);
    if (value < 0 || value > 255) return fail(wsa::EINVAL_);
    if (value > 0) {
      // An endpoint returns its errno value, while a descriptor's failure is fetched from errno,
      // so one test below serves both.
      const int err =
          ep ? ep->setTtl(value)
             : (sys().setsockopt(s, IPPROTO_IP, IP_TTL, &value, sizeof value) == 0 ? 0 : errno);
      if (err != 0) return failErrno(err);
    }
    table_.with(s, [&](SocketEntry& e) { e.ttlZero = value == 0; });
    return 0;
  }
  // Other options go through the mapping table, and a pair without a row is refused before any
  // system call.
  const LinuxOption opt = linuxOption(level, optname);
  if (!opt.known) return fail(wsa::ENOPROTOOPT_);
  // An endpoint need not be a socket of its own (a helper may stand behind
  // it); socket-level options have no bearing on raw ICMP and are accepted.
  if (ep) return opt.level == SOL_SOCKET ? 0 : fail(wsa::ENOPROTOOPT_);
  const int v = value;
  if (sys().setsockopt(s, opt.level, opt.name, &v, sizeof v) != 0) return failFromErrno();
  return 0;
}

int32_t LinuxSockets::closesocket(SOCKET s) {
  // The table drops the entry and closes the socket in one call. The handle must not be used
  // afterwards, since the kernel may give the same number to the next descriptor.
  if (!table_.close(s)) return fail(wsa::ENOTSOCK_);
  return 0;
}

}  // namespace platform

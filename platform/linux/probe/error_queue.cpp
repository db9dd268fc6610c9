/*
 * Reads what the kernel has queued on a probe socket and turns it into a probe's answer.
 * enableReports() has to come first, as it switches the queueing and the stamps on. After that
 * readQueuedReport() takes one entry of the error queue per call, and answerFromReport() judges
 * the entry by its kind, ICMP type and code, and by who sent it. readDatagram() does the same for
 * the ordinary receive queue but keeps only the stamp. Neither reader waits when its queue is
 * empty.
 */
#include "platform/linux/probe/error_queue.h"

#include <linux/errqueue.h>
#include <linux/net_tstamp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/linux/probe/probe_address.h"
#include "platform/linux/system_calls.h"

namespace platform {
namespace {

// The two ICMP versions number the same events differently: type 3 is unreachable in IPv4 but time
// exceeded in IPv6, so a type means nothing without the family.
constexpr uint8_t kTimeExceeded4 = 11, kUnreachable4 = 3;
constexpr uint8_t kPortUnreachable4 = 3, kFragmentationNeeded4 = 4;
constexpr uint8_t kUnreachable6 = 1, kTooBig6 = 2, kTimeExceeded6 = 3;
constexpr uint8_t kPortUnreachable6 = 4;
// Room for the error, its offender, and a time stamp; what a probe quotes
// back is not wanted.
constexpr size_t kControlRoom = 512;
constexpr size_t kQuoteRoom = 64;

// Widened before the multiplication, so that the product is formed in 64 bits: 2 s and 5 ns give
// 2000000005.
int64_t nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A software stamp in a control message, of either option.
std::optional<int64_t> stampOf(const cmsghdr* c) {
  if (c->cmsg_level != SOL_SOCKET) return std::nullopt;
  if (c->cmsg_type == SCM_TIMESTAMPING && c->cmsg_len >= CMSG_LEN(sizeof(scm_timestamping))) {
    scm_timestamping s;
    std::memcpy(&s, CMSG_DATA(c), sizeof s);
    // The first of the three stamps is the software one; all zero means that the kernel filled
    // none in.
    if (s.ts[0].tv_sec != 0 || s.ts[0].tv_nsec != 0) return nanoseconds(s.ts[0]);
  }
  return std::nullopt;
}

// The offender's address lies right behind the error structure in the same control message. The
// caller has checked that the message holds the whole structure, so `room` cannot wrap below zero.
// An unknown family or too short an address leaves the result empty.
ProbeAddress offenderOf(const sock_extended_err& e, const cmsghdr* c) {
  ProbeAddress out;
  const auto* name = reinterpret_cast<const uint8_t*>(CMSG_DATA(c)) + sizeof e;
  const size_t room = c->cmsg_len - CMSG_LEN(sizeof e);
  sa_family_t family;
  if (room < sizeof family) return out;
  std::memcpy(&family, name, sizeof family);
  if (family == AF_INET && room >= sizeof(sockaddr_in)) {
    sockaddr_in a;
    std::memcpy(&a, name, sizeof a);
    out.family = AF_INET;
    std::memcpy(out.bytes, &a.sin_addr, 4);
  } else if (family == AF_INET6 && room >= sizeof(sockaddr_in6)) {
    sockaddr_in6 a;
    std::memcpy(&a, name, sizeof a);
    out.family = AF_INET6;
    std::memcpy(out.bytes, &a.sin6_addr, 16);
    out.zone = a.sin6_scope_id;
  }
  return out;
}

// Level and type are tested together, since option numbers are unique only within a level.
bool isExtendedError(const cmsghdr* c) {
  return (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR) ||
         (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR);
}

int setInt(int fd, int level, int name, int value) {
  return sys().setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : errno;
}

}  // namespace

// Wall-clock time, because a steady clock has another starting point and could not be compared
// with the stamps.
int64_t realtimeNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int enableReports(int fd, int family) {
  const int err = family == AF_INET6 ? setInt(fd, SOL_IPV6, IPV6_RECVERR, 1)
                                     : setInt(fd, SOL_IP, IP_RECVERR, 1);
  if (err != 0) return err;
  // Without stamps the round trip is measured on our side instead.
  setInt(fd, SOL_SOCKET, SO_TIMESTAMPING,
         SOF_TIMESTAMPING_TX_SOFTWARE | SOF_TIMESTAMPING_RX_SOFTWARE | SOF_TIMESTAMPING_SOFTWARE |
             SOF_TIMESTAMPING_OPT_TSONLY);
  return 0;
}

std::optional<QueuedReport> readQueuedReport(int fd) {
  // Aligned because the CMSG macros read cmsghdr structures in place.
  alignas(cmsghdr) uint8_t control[kControlRoom];
  uint8_t quote[kQuoteRoom];
  sockaddr_storage name{};
  iovec iov{quote, sizeof quote};
  msghdr msg{};
  msg.msg_name = &name;
  msg.msg_namelen = sizeof name;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  if (sys().recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return std::nullopt;
  QueuedReport r;
  bool found = false;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    // The stamp and the error come as separate control messages of one entry, so the loop goes on
    // after finding either.
    if (const auto stamp = stampOf(c)) r.stampNs = stamp;
    if (!isExtendedError(c) || c->cmsg_len < CMSG_LEN(sizeof(sock_extended_err))) continue;
    sock_extended_err e;
    std::memcpy(&e, CMSG_DATA(c), sizeof e);
    found = true;
    r.type = e.ee_type;
    r.code = e.ee_code;
    r.info = e.ee_info;
    r.error = static_cast<int>(e.ee_errno);
    if (e.ee_origin == SO_EE_ORIGIN_ICMP || e.ee_origin == SO_EE_ORIGIN_ICMP6) {
      r.kind = QueuedReport::Kind::Report;
      r.offender = offenderOf(e, c);
    } else if (e.ee_origin == SO_EE_ORIGIN_TIMESTAMPING) {
      r.kind = QueuedReport::Kind::Sent;
    } else {
      r.kind = QueuedReport::Kind::Local;
    }
  }
  // Such an entry keeps error 0, which answerFromReport() turns down.
  if (!found) r.kind = QueuedReport::Kind::Local;
  return r;
}

std::optional<ReadDatagram> readDatagram(int fd) {
  alignas(cmsghdr) uint8_t control[kControlRoom];
  uint8_t data[kQuoteRoom];
  iovec iov{data, sizeof data};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  // Data beyond the 64-byte buffer is discarded with the datagram; only the control messages
  // matter here.
  if (sys().recvmsg(fd, &msg, MSG_DONTWAIT | MSG_TRUNC) < 0) return std::nullopt;
  ReadDatagram out;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c))
    if (const auto stamp = stampOf(c)) out.stampNs = stamp;
  return out;
}

bool answerFromReport(const QueuedReport& report, const ProbeAddress& destination,
                      ProbeAnswer* answer) {
  // These three are set before the kind is looked at, so they change even when the result is
  // false; outcome and mtu change only on true.
  answer->source = report.offender;
  answer->icmpType = report.type;
  answer->icmpCode = report.code;
  if (report.kind == QueuedReport::Kind::Local) {
    // Our own stack refused it as too big for the first link.
    if (report.error != EMSGSIZE || report.info == 0) return false;
    answer->outcome = ProbeOutcome::FragmentationNeeded;
    answer->mtu = report.info;
    return true;
  }
  // A Sent entry only tells when the probe left.
  if (report.kind != QueuedReport::Kind::Report) return false;
  const bool v6 = destination.family == AF_INET6;
  const uint8_t timeExceeded = v6 ? kTimeExceeded6 : kTimeExceeded4;
  const uint8_t unreachable = v6 ? kUnreachable6 : kUnreachable4;
  const uint8_t portUnreachable = v6 ? kPortUnreachable6 : kPortUnreachable4;
  // In IPv4 "too big" is a code of the unreachable type, so it must be tested before plain
  // unreachable: type 3, code 4 with info 1400 gives FragmentationNeeded and an MTU of 1400. IPv6
  // has a type of its own for it.
  const bool tooBig = v6 ? report.type == kTooBig6
                         : report.type == kUnreachable4 && report.code == kFragmentationNeeded4;
  if (report.type == timeExceeded) {
    answer->outcome = ProbeOutcome::TimeExceeded;
  } else if (tooBig) {
    answer->outcome = ProbeOutcome::FragmentationNeeded;
    answer->mtu = report.info;
  } else if (report.type == unreachable && report.code == portUnreachable &&
             sameProbeHost(report.offender, destination)) {
    answer->outcome = ProbeOutcome::Reached;
  } else {
    // Also takes a port unreachable from a host other than the destination, and types not named
    // above.
    answer->outcome = ProbeOutcome::Unreachable;
  }
  return true;
}

}  // namespace platform

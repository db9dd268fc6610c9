// netsonde-icmp-helper: does the raw ICMP work for Netsonde where the GUI may
// open neither a raw nor an unprivileged ICMP socket. Installed with the file
// capability cap_net_raw+ep, so any user may start it: it opens its one raw
// socket, gives up every capability, and from then on sends only echo
// requests it builds itself, to unicast destinations, at a bounded rate, and
// passes back only the answers to them (echo_book.h). The channel format and
// the limits are in platform/wire/icmp_helper_protocol.h.
//
// Excess requests fail at once with -EAGAIN (the layer shows WSAEWOULDBLOCK)
// and are not sent: waiting would hold up the caller's answer, and a queue
// of waiting requests is one more thing a flood could fill.
// The C library's socket headers first: the kernel's would hide some of
// their IPv6 types.
// clang-format off
#include <netinet/in.h>
// clang-format on
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/capability.h>
#include <linux/icmp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/helper/allow_list.h"
#include "platform/helper/broadcast_list.h"
#include "platform/helper/channels.h"
#include "platform/helper/echo_book.h"
#include "platform/helper/identity.h"
#include "platform/helper/reply_filter.h"
#include "platform/helper/user_limit.h"
#include "platform/wire/icmp_helper_protocol.h"
#include "platform/wire/icmp_parse.h"

namespace {

using namespace platform;
using helper::Clock;

// Leaves exactly `keep` (a CAP_* number, or -1 for none) in the permitted
// and effective sets; inheritable and ambient sets end up empty.
bool keepOnlyCapability(int keep) {
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  header.pid = 0;
  __user_cap_data_struct data[2] = {};
  if (keep >= 0) {
    const uint32_t bit = 1u << (keep % 32);
    data[keep / 32].permitted = bit;
    data[keep / 32].effective = bit;
  }
  if (syscall(SYS_capset, &header, data) != 0) return false;
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  return true;
}

void sendMessage(int fd, const helper::Message& m) {
  uint8_t record[helper::kMaxRecord];
  const size_t n = helper::encode(m, record, sizeof record);
  if (n > 0) ::send(fd, record, n, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void sendResult(const helper::Message& request, int32_t result) {
  helper::Message m;
  m.kind = helper::kResult;
  m.endpoint = request.endpoint;
  m.tag = request.tag;
  std::memcpy(&m.argument, &result, 4);
  sendMessage(helper::kControlFd, m);
}

sockaddr_in inetAddress(uint32_t networkOrder, uint16_t port = 0) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = networkOrder;
  return sa;
}

// What bind or connect of a raw socket would say about an address, asked of
// a UDP socket, which needs no privilege and sends nothing.
template <class SocketAddress>
int probeSocketAddress(int family, const SocketAddress& sa, bool asLocal) {
  const int udp = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (udp < 0) return -errno;
  const auto* a = reinterpret_cast<const sockaddr*>(&sa);
  const int rc = asLocal ? ::bind(udp, a, sizeof sa) : ::connect(udp, a, sizeof sa);
  const int err = rc == 0 ? 0 : -errno;
  close(udp);
  return err;
}

int probeAddress(uint32_t address, bool asLocal) {
  return probeSocketAddress(AF_INET, inetAddress(address, asLocal ? 0 : 9), asLocal);
}

sockaddr_in6 inet6Address(const helper::Address6& a, uint16_t port = 0) {
  sockaddr_in6 sa{};
  sa.sin6_family = AF_INET6;
  sa.sin6_port = htons(port);
  std::memcpy(&sa.sin6_addr, a.bytes, 16);
  sa.sin6_scope_id = a.zone;
  return sa;
}

// probeAddress for IPv6.
int probeAddress6(const helper::Address6& address, bool asLocal) {
  return probeSocketAddress(AF_INET6, inet6Address(address, asLocal ? 0 : 9), asLocal);
}

// Sends one echo request built by the book. Its time to live goes along
// with it as a control message of `level` and `ttlType` (none for 0: the
// socket's default, which the helper never changes), which spares a
// setsockopt before every echo. A bound endpoint's requests leave from its
// address, as from a raw socket bound there: `source` is the packet-info
// block (of `level` and `infoType`) that says so, or null.
template <class SocketAddress, class PacketInfo>
ssize_t sendRequest(int raw, SocketAddress to, const std::vector<uint8_t>& message, int level,
                    int infoType, const PacketInfo* source, int ttlType, uint8_t ttl) {
  iovec iov{const_cast<uint8_t*>(message.data()), message.size()};
  msghdr msg{};
  msg.msg_name = &to;
  msg.msg_namelen = sizeof to;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(PacketInfo)) + CMSG_SPACE(sizeof(int))] = {};
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  size_t used = 0;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  if (source != nullptr) {
    c->cmsg_level = level;
    c->cmsg_type = infoType;
    c->cmsg_len = CMSG_LEN(sizeof(PacketInfo));
    std::memcpy(CMSG_DATA(c), source, sizeof(PacketInfo));
    used += CMSG_SPACE(sizeof(PacketInfo));
    c = CMSG_NXTHDR(&msg, c);
  }
  if (ttl != 0) {
    const int hops = ttl;
    c->cmsg_level = level;
    c->cmsg_type = ttlType;
    c->cmsg_len = CMSG_LEN(sizeof hops);
    std::memcpy(CMSG_DATA(c), &hops, sizeof hops);
    used += CMSG_SPACE(sizeof hops);
  }
  msg.msg_controllen = used;
  if (used == 0) msg.msg_control = nullptr;
  return sendmsg(raw, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
}

bool isAny6(const helper::Address6& a) {
  for (uint8_t b : a.bytes)
    if (b != 0) return false;
  return true;
}

bool sameHost6(const helper::Address6& a, const uint8_t* bytes) {
  return std::memcmp(a.bytes, bytes, 16) == 0;
}

// The broadcast list, read again when the kernel announces a change of
// addresses (reading it costs a netlink dump, a good part of a probe's
// time), once a second where it cannot, and at every check while a read
// has failed since the last good one.
class Broadcasts {
 public:
  Broadcasts() {
    changes_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    sockaddr_nl groups{};
    groups.nl_family = AF_NETLINK;
    groups.nl_groups = RTMGRP_IPV4_IFADDR;
    if (changes_ >= 0 &&
        ::bind(changes_, reinterpret_cast<sockaddr*>(&groups), sizeof groups) != 0) {
      close(changes_);
      changes_ = -1;
    }
    refresh(Clock::now());
  }

  bool refuses(uint32_t address) {
    const auto now = Clock::now();
    if (stale_ || changed() || (changes_ < 0 && now - readAt_ > std::chrono::seconds(1)))
      refresh(now);
    return list_.refuses(address);
  }

 private:
  // Drains the announcements; an overflow (ENOBUFS) means some were lost.
  bool changed() {
    if (changes_ < 0) return false;
    bool any = false;
    uint8_t buf[8192];
    for (int i = 0; i < 64; ++i) {
      if (::recv(changes_, buf, sizeof buf, MSG_DONTWAIT) >= 0 || errno == ENOBUFS)
        any = true;
      else
        break;
    }
    return any;
  }

  void refresh(Clock::time_point now) {
    stale_ = !list_.refresh();
    readAt_ = now;
  }

  int changes_ = -1;
  helper::BroadcastList list_;
  bool stale_ = true;
  Clock::time_point readAt_;
};

struct Endpoint {
  uint16_t id;
  int data;  // its data channel
  bool v6 = false;
  uint32_t local = 0;
  uint32_t peer = 0;
  helper::Address6 local6, peer6;
  bool connected = false;
};

class Helper {
 public:
  Helper(int raw, int raw6, const helper::Identity& identity, const helper::ControlChannel& control)
      : raw_(raw),
        raw6_(raw6),
        control_(control),
        book_(identity.identifier, identity.firstSequence),
        bucket_(helper::kRatePerSecond, helper::kBurst, Clock::now()) {}

  // One request from the GUI; false when the GUI has gone away.
  bool serveRequest() {
    uint8_t record[helper::kMaxRecord + 1];
    alignas(cmsghdr) uint8_t control[CMSG_SPACE(4 * sizeof(int))];
    iovec iov{record, sizeof record};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // An empty record is a record like any other (and refused below): the
    // end of the channel is its hang-up, which the caller sees in poll.
    const ssize_t n = recvmsg(helper::kControlFd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    std::vector<int> passed;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
        passed.push_back(fd);
      }
    }
    const auto request = helper::validateRequest(record, static_cast<size_t>(n));
    int kept = -1;
    if (request && request->kind == helper::kOpen && passed.size() == 1) kept = passed[0];
    for (int fd : passed)
      if (fd != kept) close(fd);
    if (!request) {
      // Only a record we could read tells us whom to answer.
      const auto m = helper::decode(record, static_cast<size_t>(n));
      helper::Message refused;
      if (m) refused = *m;
      sendResult(refused, -EINVAL);
      return true;
    }
    const int32_t result = perform(*request, kept);
    // Over loopback or a virtual link the answer is often queued by the
    // time the request has left: handed on before the result, it is waiting
    // when the GUI wakes for the result, which spares it a second sleep.
    // One answer is enough; the poll that follows sees whatever else waits.
    if (result >= 0 && request->kind == helper::kEcho) relayDatagrams(kFirstAnswer);
    if (result >= 0 && request->kind == helper::kEcho6) relayMessages6(kFirstAnswer);
    sendResult(*request, result);
    return true;
  }

  // How many datagrams one relay reads at most before it returns, and how
  // many answers it hands on: all it reads, or the first.
  static constexpr int kReadsPerRelay = 64;
  static constexpr int kAll = kReadsPerRelay;
  static constexpr int kFirstAnswer = 1;

  // Hands on what waits on the raw socket, if it answers our own requests.
  void relayDatagrams(int answers = kAll) {
    uint8_t datagram[icmp::kMaxDatagram];
    for (int i = 0; i < kReadsPerRelay && answers > 0; ++i) {
      const ssize_t n = ::recv(raw_, datagram, sizeof datagram, MSG_DONTWAIT);
      if (n < 0) return;
      const auto match = book_.match(datagram, static_cast<size_t>(n), Clock::now());
      if (!match) continue;
      deliver(*match);
      --answers;
    }
  }

  // The same for the ICMPv6 socket, which tells the sender and the address
  // the message came to.
  void relayMessages6(int answers = kAll) {
    uint8_t message[icmp::kMaxDatagram];
    for (int i = 0; i < kReadsPerRelay && answers > 0; ++i) {
      sockaddr_in6 from{};
      iovec iov{message, sizeof message};
      alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(in6_pktinfo))];
      msghdr msg{};
      msg.msg_name = &from;
      msg.msg_namelen = sizeof from;
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t n = recvmsg(raw6_, &msg, MSG_DONTWAIT);
      if (n < 0) return;
      if (from.sin6_family != AF_INET6) continue;
      uint8_t to[16] = {};
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != IPPROTO_IPV6 || c->cmsg_type != IPV6_PKTINFO) continue;
        in6_pktinfo info;
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        std::memcpy(to, &info.ipi6_addr, 16);
      }
      helper::Address6 source;
      std::memcpy(source.bytes, &from.sin6_addr, 16);
      source.zone = from.sin6_scope_id;
      const auto match = book_.match6(message, static_cast<size_t>(n), source.bytes, Clock::now());
      if (!match) continue;
      deliver6(*match, source, to);
      --answers;
    }
  }

  // Descriptors to wait on: the control channel, the raw sockets (the IPv6
  // one -1 if there is none, which poll passes over), then each endpoint's
  // data channel (for its hang-up).
  void pollSet(std::vector<pollfd>& fds) const {
    fds.assign({{helper::kControlFd, POLLIN, 0}, {raw_, POLLIN, 0}, {raw6_, POLLIN, 0}});
    for (const Endpoint& e : endpoints_) fds.push_back({e.data, 0, 0});
  }
  static constexpr size_t kFirstChannel = 3;

  // Forgets the endpoints whose data channel the GUI closed.
  void dropClosed(const std::vector<pollfd>& fds) {
    for (size_t i = kFirstChannel; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLHUP | POLLERR | POLLNVAL))) continue;
      const int fd = fds[i].fd;
      std::erase_if(endpoints_, [fd](const Endpoint& e) { return e.data == fd; });
      close(fd);
    }
  }

 private:
  Endpoint* find(uint16_t id) {
    for (Endpoint& e : endpoints_)
      if (e.id == id) return &e;
    return nullptr;
  }

  int32_t perform(const helper::Message& m, int passed) {
    if (m.kind == helper::kOpen) return open(m.endpoint, passed, m.argument == AF_INET6);
    Endpoint* e = find(m.endpoint);
    if (e == nullptr) return -EBADF;
    // A request of the other family: IPv6 addresses travel in the payload.
    const bool v6Request =
        m.kind == helper::kEcho6 || ((m.kind == helper::kBind || m.kind == helper::kConnect) &&
                                     m.payloadLen == helper::kAddress6Size);
    if (v6Request != e->v6) return -EAFNOSUPPORT;
    if (e->v6) return perform6(*e, m);
    switch (m.kind) {
      case helper::kBind:
        if (m.argument != 0) {
          // A source that is no single host of ours would make the answers
          // somebody else's.
          if (broadcasts_.refuses(m.argument)) return -EADDRNOTAVAIL;
          if (const int err = probeAddress(m.argument, true); err != 0) return err;
        }
        e->local = m.argument;
        return 0;
      case helper::kConnect:
        if (broadcasts_.refuses(m.argument)) return -EACCES;
        if (const int err = probeAddress(m.argument, false); err != 0) return err;
        e->peer = m.argument;
        e->connected = true;
        return 0;
      case helper::kEcho:
        return echo(*e, m);
      default:
        return -EINVAL;
    }
  }

  int32_t perform6(Endpoint& e, const helper::Message& m) {
    switch (m.kind) {
      case helper::kBind: {
        const helper::Address6 local = helper::readAddress6(m.payload);
        if (!isAny6(local)) {
          if (helper::isRefusedDestination6(local.bytes)) return -EADDRNOTAVAIL;
          if (const int err = probeAddress6(local, true); err != 0) return err;
        }
        e.local6 = local;
        return 0;
      }
      case helper::kConnect: {
        const helper::Address6 peer = helper::readAddress6(m.payload);
        if (helper::isRefusedDestination6(peer.bytes)) return -EACCES;
        if (const int err = probeAddress6(peer, false); err != 0) return err;
        e.peer6 = peer;
        e.connected = true;
        return 0;
      }
      case helper::kEcho6:
        return echo6(e, m);
      default:
        return -EINVAL;
    }
  }

  int32_t open(uint16_t id, int data, bool v6) {
    if (data < 0 || !helper::isDataChannel(data, control_) || find(id) != nullptr) {
      if (data >= 0) close(data);
      return -EINVAL;
    }
    if (v6 && raw6_ < 0) {
      close(data);
      return -EAFNOSUPPORT;
    }
    if (endpoints_.size() >= helper::kMaxEndpoints) {
      close(data);
      return -EMFILE;
    }
    Endpoint e{id, data};
    e.v6 = v6;
    endpoints_.push_back(e);
    return 0;
  }

  int32_t echo6(const Endpoint& e, const helper::Message& m) {
    const helper::EchoOrder order = helper::echoOrder(m);
    helper::Address6 destination = helper::readAddress6(m.payload);
    if (isAny6(destination)) {
      if (!e.connected) return -EDESTADDRREQ;
      destination = e.peer6;
    }
    if (helper::isRefusedDestination6(destination.bytes)) return -EACCES;
    const auto now = Clock::now();
    if (!bucket_.take(now)) return -EAGAIN;
    const helper::EchoBook::Request request = book_.build6(order);
    in6_pktinfo info{};
    std::memcpy(&info.ipi6_addr, e.local6.bytes, 16);
    info.ipi6_ifindex = e.local6.zone;
    const ssize_t sent =
        sendRequest(raw6_, inet6Address(destination), request.message, IPPROTO_IPV6, IPV6_PKTINFO,
                    isAny6(e.local6) ? nullptr : &info, IPV6_HOPLIMIT, order.ttl);
    if (sent < 0) return -errno;
    book_.record6(request, e.id, destination.bytes, order, now);
    return static_cast<int32_t>(sent);
  }

  // deliver for IPv6: `to` is the address the message came to.
  void deliver6(const helper::EchoBook::Match& match, const helper::Address6& source,
                const uint8_t* to) {
    std::vector<uint8_t> payload(helper::kAddress6Size + match.datagram.size());
    helper::writeAddress6(source, payload.data());
    std::memcpy(payload.data() + helper::kAddress6Size, match.datagram.data(),
                match.datagram.size());
    helper::Message m;
    m.kind = helper::kDatagram6;
    m.payload = payload.data();
    m.payloadLen = payload.size();
    for (const Endpoint& e : endpoints_) {
      if (!e.v6) continue;
      const bool own = e.id == match.endpoint;
      bool take = isAny6(e.local6) || sameHost6(e.local6, to);
      if (e.connected && (!own || !sameHost6(e.peer6, source.bytes))) take = false;
      if (!take) continue;
      m.endpoint = e.id;
      sendMessage(e.data, m);
    }
  }

  int32_t echo(const Endpoint& e, const helper::Message& m) {
    const helper::EchoOrder order = helper::echoOrder(m);
    uint32_t destination = m.argument;
    if (destination == 0) {
      if (!e.connected) return -EDESTADDRREQ;
      destination = e.peer;
    }
    if (broadcasts_.refuses(destination)) return -EACCES;
    const auto now = Clock::now();
    if (!bucket_.take(now)) return -EAGAIN;
    const helper::EchoBook::Request request = book_.build(order);
    in_pktinfo info{};
    info.ipi_spec_dst.s_addr = e.local;
    const ssize_t sent = sendRequest(raw_, inetAddress(destination), request.message, IPPROTO_IP,
                                     IP_PKTINFO, e.local != 0 ? &info : nullptr, IP_TTL, order.ttl);
    if (sent < 0) return -errno;
    book_.record(request, e.id, destination, order, now);
    return static_cast<int32_t>(sent);
  }

  // To the endpoint that asked, if a raw socket bound and connected like it
  // would get the datagram, and to every unconnected endpoint bound to its
  // destination or to none, as a raw socket hears all ICMP of the host.
  void deliver(const helper::EchoBook::Match& match) {
    const uint8_t* d = match.datagram.data();
    uint32_t source, destination;
    std::memcpy(&source, d + 12, 4);
    std::memcpy(&destination, d + 16, 4);
    helper::Message m;
    m.kind = helper::kDatagram;
    m.payload = d;
    m.payloadLen = match.datagram.size();
    for (const Endpoint& e : endpoints_) {
      if (e.v6) continue;
      const bool own = e.id == match.endpoint;
      bool take = e.local == 0 || destination == e.local;
      if (e.connected && (!own || source != e.peer)) take = false;
      if (!take) continue;
      m.endpoint = e.id;
      sendMessage(e.data, m);
    }
  }

  int raw_;
  int raw6_;
  helper::ControlChannel control_;
  helper::EchoBook book_;
  helper::TokenBucket bucket_;
  Broadcasts broadcasts_;
  std::vector<Endpoint> endpoints_;
};

// Ends the helper before it serves, telling the GUI why.
[[noreturn]] void refuseToServe(int32_t result) {
  helper::Message ready;
  ready.kind = helper::kReady;
  std::memcpy(&ready.argument, &result, 4);
  sendMessage(helper::kControlFd, ready);
  helper::endServing(1);
}

// A helper beyond the limit of its real user's; root may open raw sockets
// itself and is not held to it.
bool overUserLimit() {
  const uid_t uid = getuid();
  if (uid == 0) return false;
  const std::string name = helper::ownProcessName("/proc");
  const auto live = helper::liveProcessesOf("/proc", uid, name);
  // Not even itself seen, or started under a name its kin do not bear:
  // nothing tells how many serve.
  return name != helper::installedProcessName() || !live || *live == 0 ||
         *live > helper::kMaxHelpersPerUser;
}

// Every descriptor the helper may come to hold, whatever the soft limit its
// user left it.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main() {
  // At once: nothing but CAP_NET_RAW, never regained through exec.
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  if (!keepOnlyCapability(CAP_NET_RAW)) return 2;
  syscall(SYS_close_range, helper::kControlFd + 1, ~0u, 0);
  helper::ControlChannel control;
  if (!helper::readControlChannel(helper::kControlFd, &control)) return 2;
  raiseDescriptorLimit();
  if (overUserLimit()) {
    keepOnlyCapability(-1);
    refuseToServe(-ENOBUFS);
  }

  const int raw = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
  const int openError = errno;
  // Without IPv6 on the host the helper serves IPv4 alone.
  const int raw6 = socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMPV6);
  // The open sockets are all we need the capability for.
  if (!keepOnlyCapability(-1)) return 2;
  if (raw < 0) refuseToServe(-openError);
  helper::Identity identity;
  if (const int err = helper::drawIdentity(&identity); err != 0) refuseToServe(err);
  // Let the kernel drop what we would not hand on anyway: other types, and
  // echo replies under identifiers not ours.
  icmp_filter filter{};
  filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_TIME_EXCEEDED));
  setsockopt(raw, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
#ifndef NETSONDE_HELPER_UNFILTERED_FOR_BENCH
  if (const int err = helper::attachReplyFilter(raw, identity.identifier, false); err != 0)
    refuseToServe(err);
#endif

  if (raw6 >= 0) {
    icmp6_filter filter6;
    ICMP6_FILTER_SETBLOCKALL(&filter6);
    ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &filter6);
    ICMP6_FILTER_SETPASS(ICMP6_DST_UNREACH, &filter6);
    ICMP6_FILTER_SETPASS(ICMP6_TIME_EXCEEDED, &filter6);
    const int on = 1;
    if (setsockopt(raw6, IPPROTO_ICMPV6, ICMP6_FILTER, &filter6, sizeof filter6) != 0 ||
        setsockopt(raw6, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on) != 0)
      refuseToServe(-errno);
#ifndef NETSONDE_HELPER_UNFILTERED_FOR_BENCH
    if (const int err = helper::attachReplyFilter(raw6, identity.identifier, true); err != 0)
      refuseToServe(err);
#endif
  }

  Helper h(raw, raw6, identity, control);
  // From here on, only the calls of serving; a failure to say so is a
  // reason not to serve at all.
  if (const int err = helper::installAllowList(); err != 0) refuseToServe(err < 0 ? err : -err);
  helper::Message ready;
  ready.kind = helper::kReady;
  sendMessage(helper::kControlFd, ready);

  std::vector<pollfd> fds;
  for (;;) {
    h.pollSet(fds);
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      helper::endServing(1);
    }
    // The GUI's end closed: nobody is left to answer.
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) helper::endServing(0);
    if ((fds[0].revents & POLLIN) && !h.serveRequest()) helper::endServing(0);
    if (fds[1].revents & POLLIN) h.relayDatagrams();
    if (fds[2].revents & POLLIN) h.relayMessages6();
    h.dropClosed(fds);
  }
}

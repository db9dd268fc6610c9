#include "platform/helper/dispatcher.h"

// The C library's socket headers first: the kernel's would hide some of
// their IPv6 types.
// clang-format off
#include <netinet/in.h>
// clang-format on
#include <netinet/icmp6.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/wire/echo_nonce.h"
#include "platform/wire/icmp_parse.h"

namespace platform::helper {
namespace {

// What differs between the families, around which the dispatcher's
// serving is written once: the address and its sockets' types, the control
// messages, where a request carries its addresses, and which of the book's
// calls and checks apply.
struct Inet4 {
  using Address = uint32_t;  // network order
  using SocketAddress = sockaddr_in;
  using PacketInfo = in_pktinfo;
  static constexpr int kFamily = AF_INET;
  static constexpr int kLevel = IPPROTO_IP;
  static constexpr int kInfoType = IP_PKTINFO;
  static constexpr int kTtlType = IP_TTL;

  static bool isAny(Address a) { return a == 0; }
  static bool sameHost(Address a, Address b) { return a == b; }
  static SocketAddress socketAddress(Address a, uint16_t port = 0) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = a;
    return sa;
  }
  static PacketInfo packetInfo(Address local) {
    in_pktinfo info{};
    info.ipi_spec_dst.s_addr = local;
    return info;
  }
  // The address of a kBind or kConnect, and the destination of a kEcho.
  static Address requested(const Message& m) { return m.argument; }
  static bool refused(WatchedBroadcastList& nets, Address a) { return nets.refuses(a); }
  static bool isLocal(WatchedBroadcastList& nets, Address a) { return nets.isLocal(a); }
  template <class E>
  static auto& local(E& e) {
    return e.local;
  }
  template <class E>
  static auto& peer(E& e) {
    return e.peer;
  }
  static EchoBook::Request build(const EchoBook& book, const EchoOrder& order) {
    return book.build(order);
  }
  static void record(EchoBook& book, const EchoBook::Request& r, uint16_t endpoint, Address to,
                     const EchoOrder& order, Clock::time_point now) {
    book.record(r, endpoint, to, order, now);
  }
};

struct Inet6 {
  using Address = Address6;
  using SocketAddress = sockaddr_in6;
  using PacketInfo = in6_pktinfo;
  static constexpr int kFamily = AF_INET6;
  static constexpr int kLevel = IPPROTO_IPV6;
  static constexpr int kInfoType = IPV6_PKTINFO;
  static constexpr int kTtlType = IPV6_HOPLIMIT;

  static bool isAny(const Address& a) {
    for (uint8_t b : a.bytes)
      if (b != 0) return false;
    return true;
  }
  static bool sameHost(const Address& a, const Address& b) {
    return std::memcmp(a.bytes, b.bytes, 16) == 0;
  }
  static SocketAddress socketAddress(const Address& a, uint16_t port = 0) {
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_port = htons(port);
    std::memcpy(&sa.sin6_addr, a.bytes, 16);
    sa.sin6_scope_id = a.zone;
    return sa;
  }
  static PacketInfo packetInfo(const Address& local) {
    in6_pktinfo info{};
    std::memcpy(&info.ipi6_addr, local.bytes, 16);
    info.ipi6_ifindex = local.zone;
    return info;
  }
  static Address requested(const Message& m) { return readAddress6(m.payload); }
  static bool refused(WatchedBroadcastList& nets, const Address& a) {
    return nets.refuses6(a.bytes, a.zone);
  }
  static bool isLocal(WatchedBroadcastList& nets, const Address& a) {
    return nets.isLocal6(a.bytes, a.zone);
  }
  template <class E>
  static auto& local(E& e) {
    return e.local6;
  }
  template <class E>
  static auto& peer(E& e) {
    return e.peer6;
  }
  static EchoBook::Request build(const EchoBook& book, const EchoOrder& order) {
    return book.build6(order);
  }
  static void record(EchoBook& book, const EchoBook::Request& r, uint16_t endpoint,
                     const Address& to, const EchoOrder& order, Clock::time_point now) {
    book.record6(r, endpoint, to.bytes, order, now);
  }
};

// What bind or connect of a raw socket would say about an address, asked of
// a UDP socket, which needs no privilege and sends nothing.
template <class Family>
int probeAddress(const typename Family::Address& address, bool asLocal) {
  const int udp = socket(Family::kFamily, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (udp < 0) return -errno;
  const auto sa = Family::socketAddress(address, asLocal ? 0 : 9);
  const auto* a = reinterpret_cast<const sockaddr*>(&sa);
  const int rc = asLocal ? ::bind(udp, a, sizeof sa) : ::connect(udp, a, sizeof sa);
  const int err = rc == 0 ? 0 : -errno;
  close(udp);
  return err;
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

// The descriptors a record carried, each to be kept or closed.
std::vector<int> passedDescriptors(msghdr& msg) {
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
  return passed;
}

}  // namespace

void sendMessage(int fd, const Message& m) {
  uint8_t record[kMaxRecord];
  const size_t n = encode(m, record, sizeof record);
  if (n > 0) ::send(fd, record, n, MSG_NOSIGNAL | MSG_DONTWAIT);
}

Dispatcher::Dispatcher(Sockets sockets, const Identity& identity, const ControlChannel& control,
                       InterfaceReader interfaces)
    : sockets_(sockets),
      control_(control),
      book_(identity.identifier, identity.firstSequence),
      bucket_(kRatePerSecond, kBurst, Clock::now()),
      diagnostics_(openSocketDiagnostics()),
      broadcasts_(interfaces) {}

Dispatcher::~Dispatcher() {
  for (const Endpoint& e : endpoints_) close(e.data);
  if (diagnostics_ >= 0) close(diagnostics_);
}

void Dispatcher::sendResult(const Message& request, int32_t result) {
  Message m;
  m.kind = kResult;
  m.endpoint = request.endpoint;
  m.tag = request.tag;
  std::memcpy(&m.argument, &result, 4);
  sendMessage(sockets_.control, m);
}

bool Dispatcher::serveRequest() {
  uint8_t record[kMaxRecord + 1];
  alignas(cmsghdr) uint8_t control[CMSG_SPACE(4 * sizeof(int))];
  iovec iov{record, sizeof record};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  // An empty record is a record like any other (and refused below): the
  // end of the channel is its hang-up, which the caller sees in poll.
  const ssize_t n = recvmsg(sockets_.control, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  const std::vector<int> passed = passedDescriptors(msg);
  if (passed.size() > 1) {
    for (int fd : passed) close(fd);
    refuse(record, static_cast<size_t>(n));
    return true;
  }
  serveRecord(record, static_cast<size_t>(n), passed.empty() ? -1 : passed[0]);
  return true;
}

void Dispatcher::refuse(const uint8_t* record, size_t len) {
  // Only a record we could read tells us whom to answer.
  const auto m = decode(record, len);
  Message refused;
  if (m) refused = *m;
  sendResult(refused, -EINVAL);
}

void Dispatcher::serveRecord(const uint8_t* record, size_t len, int passed) {
  const auto request = validateRequest(record, len);
  const bool opens = request && request->kind == kOpen && passed >= 0;
  if (passed >= 0 && !opens) close(passed);
  if (!request) {
    refuse(record, len);
    return;
  }
  const int32_t result = perform(*request, opens ? passed : -1);
  // Over loopback or a virtual link the answer is often queued by the
  // time the request has left: handed on before the result, it is waiting
  // when the client wakes for the result, which spares it a second sleep.
  // One answer is enough; the poll that follows sees whatever else waits.
  if (result >= 0 && request->kind == kEcho) relayDatagrams(kFirstAnswer);
  if (result >= 0 && request->kind == kEcho6) relayMessages6(kFirstAnswer);
  const bool echo = request->kind == kEcho || request->kind == kEcho6;
  if (!echo || !echoOrder(*request).resultOnData) {
    sendResult(*request, result);
    return;
  }
  // The client does not wait for this result: it waits for the answer, on
  // the data channel, so a failure goes there too. An endpoint the helper
  // does not know has no channel to carry it.
  if (result >= 0) return;
  if (const Endpoint* e = find(request->endpoint)) {
    Message failure;
    failure.kind = kResult;
    failure.endpoint = request->endpoint;
    failure.tag = request->tag;
    std::memcpy(&failure.argument, &result, 4);
    sendMessage(e->data, failure);
  }
}

void Dispatcher::relayDatagrams(int answers) {
  uint8_t datagram[icmp::kMaxDatagram];
  for (int i = 0; i < kReadsPerRelay && answers > 0; ++i) {
    const ssize_t n = ::recv(sockets_.raw, datagram, sizeof datagram, MSG_DONTWAIT);
    if (n < 0) return;
    const auto match = book_.match(datagram, static_cast<size_t>(n), Clock::now());
    if (!match) continue;
    // The addresses of the datagram as a raw socket would see them.
    uint32_t source, destination;
    std::memcpy(&source, match->datagram.data() + 12, 4);
    std::memcpy(&destination, match->datagram.data() + 16, 4);
    Message m;
    m.kind = kDatagram;
    m.payload = match->datagram.data();
    m.payloadLen = match->datagram.size();
    deliver<Inet4>(match->endpoint, source, destination, m);
    --answers;
  }
}

// The ICMPv6 socket gives the message alone, and tells the sender and the
// address the message came to.
void Dispatcher::relayMessages6(int answers) {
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
    const ssize_t n = recvmsg(sockets_.raw6, &msg, MSG_DONTWAIT);
    if (n < 0) return;
    if (from.sin6_family != AF_INET6) continue;
    Address6 to;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != IPPROTO_IPV6 || c->cmsg_type != IPV6_PKTINFO) continue;
      in6_pktinfo info;
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      std::memcpy(to.bytes, &info.ipi6_addr, 16);
    }
    Address6 source;
    std::memcpy(source.bytes, &from.sin6_addr, 16);
    source.zone = from.sin6_scope_id;
    const auto match = book_.match6(message, static_cast<size_t>(n), source.bytes, Clock::now());
    if (!match) continue;
    std::vector<uint8_t> payload(kAddress6Size + match->datagram.size());
    writeAddress6(source, payload.data());
    std::memcpy(payload.data() + kAddress6Size, match->datagram.data(), match->datagram.size());
    Message m;
    m.kind = kDatagram6;
    m.payload = payload.data();
    m.payloadLen = payload.size();
    deliver<Inet6>(match->endpoint, source, to, m);
    --answers;
  }
}

void Dispatcher::pollSet(std::vector<pollfd>& fds) const {
  fds.assign(
      {{sockets_.control, POLLIN, 0}, {sockets_.raw, POLLIN, 0}, {sockets_.raw6, POLLIN, 0}});
  for (const Endpoint& e : endpoints_) fds.push_back({e.data, POLLIN, 0});
}

// Forgets the endpoints whose data channel the client closed.
void Dispatcher::serveChannels(const std::vector<pollfd>& fds) {
  for (size_t i = kFirstChannel; i < fds.size(); ++i) {
    const int fd = fds[i].fd;
    if (fds[i].revents & POLLIN) {
      uint8_t record[kMaxRecord];
      for (int read = 0; read < kReadsPerRelay; ++read) {
        alignas(cmsghdr) uint8_t control[CMSG_SPACE(16 * sizeof(int))];
        iovec iov{record, sizeof record};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        if (recvmsg(fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) < 0) break;
        for (int passed : passedDescriptors(msg)) close(passed);
      }
    }
    if (!(fds[i].revents & (POLLHUP | POLLERR | POLLNVAL))) continue;
    std::erase_if(endpoints_, [fd](const Endpoint& e) { return e.data == fd; });
    close(fd);
  }
}

bool Dispatcher::holds(ino_t own, ino_t peer) const {
  const ino_t held[] = {control_.own, control_.peer};
  for (ino_t h : held)
    if (h != 0 && (h == own || h == peer)) return true;
  for (const Endpoint& e : endpoints_)
    if (e.channel == own || (peer != 0 && e.channel == peer)) return true;
  return false;
}

Dispatcher::Endpoint* Dispatcher::find(uint16_t id) {
  for (Endpoint& e : endpoints_)
    if (e.id == id) return &e;
  return nullptr;
}

int32_t Dispatcher::perform(const Message& m, int passed) {
  if (m.kind == kOpen) return open(m.endpoint, passed, m.argument == AF_INET6);
  Endpoint* e = find(m.endpoint);
  if (e == nullptr) return -EBADF;
  // A request of the other family: IPv6 addresses travel in the payload.
  const bool v6Request = m.kind == kEcho6 ||
                         ((m.kind == kBind || m.kind == kConnect) && m.payloadLen == kAddress6Size);
  if (v6Request != e->v6) return -EAFNOSUPPORT;
  return e->v6 ? perform<Inet6>(*e, m) : perform<Inet4>(*e, m);
}

template <class Family>
int32_t Dispatcher::perform(Endpoint& e, const Message& m) {
  switch (m.kind) {
    case kBind: {
      const auto local = Family::requested(m);
      if (!Family::isAny(local)) {
        // A source that is no single host of ours would make the answers
        // somebody else's; where the kernel allows binding any address
        // (ip_nonlocal_bind), only the interface list tells.
        if (Family::refused(broadcasts_, local) || !Family::isLocal(broadcasts_, local))
          return -EADDRNOTAVAIL;
        if (const int err = probeAddress<Family>(local, true); err != 0) return err;
      }
      Family::local(e) = local;
      return 0;
    }
    case kConnect: {
      const auto peer = Family::requested(m);
      if (Family::refused(broadcasts_, peer)) return -EACCES;
      if (const int err = probeAddress<Family>(peer, false); err != 0) return err;
      Family::peer(e) = peer;
      e.connected = true;
      return 0;
    }
    case kEcho:
    case kEcho6:
      return echo<Family>(e, m);
    default:
      return -EINVAL;
  }
}

int32_t Dispatcher::open(uint16_t id, int data, bool v6) {
  // A channel connected to another of ours (both ends of one pair) would
  // keep a reference to itself in the helper and outlive its client.
  const ino_t own = data >= 0 ? socketInode(data) : 0;
  if (data < 0 || !isDataChannel(data, control_) || find(id) != nullptr ||
      holds(own, unixPeerInode(diagnostics_, own))) {
    if (data >= 0) close(data);
    return -EINVAL;
  }
  if (v6 && sockets_.raw6 < 0) {
    close(data);
    return -EAFNOSUPPORT;
  }
  if (endpoints_.size() >= kMaxEndpoints) {
    close(data);
    return -EMFILE;
  }
  Endpoint e{id, data, own};
  e.v6 = v6;
  endpoints_.push_back(e);
  return 0;
}

// Sends one echo request built by the book. Its time to live goes along
// with it as a control message (none for 0: the socket's default, which
// the helper never changes), which spares a setsockopt before every echo.
// A bound endpoint's requests leave from its address, as from a raw socket
// bound there, which a packet-info block says.
template <class Family>
int32_t Dispatcher::echo(const Endpoint& e, const Message& m) {
  const EchoOrder order = echoOrder(m);
  auto destination = Family::requested(m);
  if (Family::isAny(destination)) {
    if (!e.connected) return -EDESTADDRREQ;
    destination = Family::peer(e);
  }
  if (Family::refused(broadcasts_, destination)) return -EACCES;
  const auto now = Clock::now();
  if (!bucket_.take(now)) return -EAGAIN;
  const EchoBook::Request request = Family::build(book_, order);
  if (request.message.empty()) return -EIO;  // no nonce nobody could foresee

  auto to = Family::socketAddress(destination);
  iovec iov{const_cast<uint8_t*>(request.message.data()), request.message.size()};
  msghdr msg{};
  msg.msg_name = &to;
  msg.msg_namelen = sizeof to;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  using PacketInfo = typename Family::PacketInfo;
  alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(PacketInfo)) + CMSG_SPACE(sizeof(int))] = {};
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  size_t used = 0;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  if (!Family::isAny(Family::local(e))) {
    const PacketInfo info = Family::packetInfo(Family::local(e));
    c->cmsg_level = Family::kLevel;
    c->cmsg_type = Family::kInfoType;
    c->cmsg_len = CMSG_LEN(sizeof info);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    used += CMSG_SPACE(sizeof info);
    c = CMSG_NXTHDR(&msg, c);
  }
  if (order.ttl != 0) {
    const int hops = order.ttl;
    c->cmsg_level = Family::kLevel;
    c->cmsg_type = Family::kTtlType;
    c->cmsg_len = CMSG_LEN(sizeof hops);
    std::memcpy(CMSG_DATA(c), &hops, sizeof hops);
    used += CMSG_SPACE(sizeof hops);
  }
  msg.msg_controllen = used;
  if (used == 0) msg.msg_control = nullptr;
  const int raw = Family::kFamily == AF_INET6 ? sockets_.raw6 : sockets_.raw;
  const ssize_t sent = sendmsg(raw, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent < 0) return -errno;
  Family::record(book_, request, e.id, destination, order, now);
  // What the endpoint's own request would have sent: the nonce is ours.
  return static_cast<int32_t>(static_cast<size_t>(sent) - echo_nonce::kSize);
}

// To the endpoint that asked, if a raw socket bound and connected like it
// would get the answer, and to every unconnected endpoint of the family
// bound to the address it came to or to none, as a raw socket hears all
// ICMP of the host.
template <class Family>
void Dispatcher::deliver(uint16_t asker, const typename Family::Address& source,
                         const typename Family::Address& to, Message m) {
  const bool v6 = Family::kFamily == AF_INET6;
  for (const Endpoint& e : endpoints_) {
    if (e.v6 != v6) continue;
    const bool own = e.id == asker;
    bool take = Family::isAny(Family::local(e)) || Family::sameHost(Family::local(e), to);
    if (e.connected && (!own || !Family::sameHost(Family::peer(e), source))) take = false;
    if (!take) continue;
    m.endpoint = e.id;
    sendMessage(e.data, m);
  }
}

}  // namespace platform::helper

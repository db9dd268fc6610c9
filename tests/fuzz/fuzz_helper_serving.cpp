// The helper's serving of its client: control records, answers on the raw
// sockets and the client's doings on the data channels, in any order
// (helper_serving_input.h), served by one Dispatcher per input. What must
// hold whatever comes: every record gets one kResult, which repeats its
// endpoint and tag, on the control channel, but an echo sent with
// kResultOnData: nothing there, and on its endpoint's data channel its
// failure alone; only an echo sends, one request of the size it says;
// the endpoints are those the client opened and kept; every datagram
// handed on is a sound one of its endpoint's family, to that endpoint;
// every descriptor handed over is kept or closed at once, and none is left
// open when the dispatcher is gone.
//
// No privilege and nothing sent anywhere: the raw sockets are ends of
// SOCK_SEQPACKET pairs, whose sends ignore the destination and land on our
// end. The ICMPv6 socket must tell a sender, which such a pair cannot, so
// for relaying an ICMPv6 message a UDP socket on ::1 takes its descriptor's
// place (dup2) and is put back after.
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "helper_serving_input.h"
#include "platform/helper/dispatcher.h"
#include "platform/wire/icmp_parse.h"
#include "seed_packets.h"

using namespace platform::helper;
using namespace helper_serving_input;
using seeds::Bytes;

namespace {

[[noreturn]] void fail() { __builtin_trap(); }
void check(bool holds) {
  if (!holds) fail();
}

constexpr uint16_t kIdentifier = 0x4E44;
const uint32_t kLocal = seeds::ipv4(10, 0, 0, 1);
const uint32_t kRouter = seeds::ipv4(10, 0, 7, 1);
const platform::icmp6::Address kLoopback6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const platform::icmp6::Address kLocal6{0xfd, 0x13, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
const platform::icmp6::Address kRouter6{0xfd, 0x13, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// --- the interfaces, fixed so that no host's addresses steer the run -------

sockaddr_in inet(uint32_t a) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = a;
  return sa;
}

sockaddr_in6 inet6(const platform::icmp6::Address& a) {
  sockaddr_in6 sa{};
  sa.sin6_family = AF_INET6;
  std::memcpy(&sa.sin6_addr, a.data(), 16);
  return sa;
}

struct Interfaces {
  sockaddr_in lo = inet(seeds::ipv4(127, 0, 0, 1)), loMask = inet(seeds::ipv4(255, 0, 0, 0));
  sockaddr_in6 lo6 = inet6(kLoopback6),
               lo6Mask =
                   inet6(platform::icmp6::Address{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                  0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
  sockaddr_in link = inet(kLocal), linkMask = inet(seeds::ipv4(255, 255, 255, 0)),
              linkBroadcast = inet(seeds::ipv4(10, 0, 0, 255));
  sockaddr_in6 link6 = inet6(kLocal6),
               link6Mask =
                   inet6(platform::icmp6::Address{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
  ifaddrs list[4] = {};

  Interfaces() {
    const auto sa = [](auto& a) { return reinterpret_cast<sockaddr*>(&a); };
    const unsigned loop = IFF_UP | IFF_LOOPBACK, up = IFF_UP | IFF_BROADCAST;
    list[0] = {&list[1], const_cast<char*>("lo"), loop, sa(lo), sa(loMask), {}, nullptr};
    list[1] = {&list[2], const_cast<char*>("lo"), loop, sa(lo6), sa(lo6Mask), {}, nullptr};
    list[2] = {&list[3], const_cast<char*>("eth0"), up, sa(link), sa(linkMask), {}, nullptr};
    list[2].ifa_broadaddr = sa(linkBroadcast);
    list[3] = {nullptr, const_cast<char*>("eth0"), up, sa(link6), sa(link6Mask), {}, nullptr};
  }
};

int readInterfaces(ifaddrs** out) {
  static Interfaces interfaces;
  *out = interfaces.list;
  return 0;
}
void releaseInterfaces(ifaddrs*) {}

// --- descriptors ------------------------------------------------------------

bool hungUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// How many descriptors the process has open. Any of them may have been
// open before the input (inherited ones too), so only the count tells.
size_t openDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  check(dir != nullptr);
  size_t count = 0;
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

// The next record waiting on `fd`, if any; empty records count.
bool readRecord(int fd, Bytes* out) {
  out->resize(kMaxRecord + 1);
  const ssize_t n = recv(fd, out->data(), out->size(), MSG_DONTWAIT);
  if (n < 0) return false;
  out->resize(static_cast<size_t>(n));
  return true;
}

void sendWith(int fd, const Bytes& record, const std::vector<int>& passed, bool* sent) {
  iovec iov{const_cast<uint8_t*>(record.data()), record.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) uint8_t control[CMSG_SPACE(2 * sizeof(int))] = {};
  if (!passed.empty()) {
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(passed.size() * sizeof(int));
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(passed.size() * sizeof(int));
    std::memcpy(CMSG_DATA(c), passed.data(), passed.size() * sizeof(int));
  }
  *sent = sendmsg(fd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(record.size());
}

// --- answers made from a request (helper_serving_input.h) ------------------

void checksum4(Bytes& m) {
  m[2] = m[3] = 0;
  platform::icmp::storeBe16(m.data() + 2, platform::icmp::internetChecksum(m.data(), m.size()));
}

void checksum6(Bytes& m, const platform::icmp6::Address& from, const platform::icmp6::Address& to) {
  m[2] = m[3] = 0;
  platform::icmp::storeBe16(m.data() + 2, platform::icmp6::checksum(from, to, m.data(), m.size()));
}

// The request left from the address the route to `peer` takes: loopback's
// own within 127/8, else the link's.
Bytes answer4(Bytes request, uint8_t form, uint32_t peer) {
  const bool loopback = (reinterpret_cast<const uint8_t*>(&peer)[0]) == 127;
  const uint32_t local = loopback ? seeds::ipv4(127, 0, 0, 1) : kLocal;
  if (form == kReply) {
    request[0] = platform::icmp::kEchoReply;
    checksum4(request);
    return seeds::datagram(request, 60, peer, local);
  }
  Bytes quote = seeds::datagram(request, 1, local, peer);
  if (form == kShortReport) quote = seeds::cut(quote, platform::icmp::kIpHeaderSize + 8);
  const uint8_t type = form == kShortReport ? platform::icmp::kTimeExceeded
                                            : platform::icmp::kDestinationUnreachable;
  Bytes report = seeds::join({type, 1, 0, 0, 0, 0, 0, 0}, quote);
  checksum4(report);
  return seeds::datagram(report, 250, kRouter, local);
}

// A reply comes from ::1, the only sender a socket of ours can be.
Bytes answer6(Bytes request, uint8_t form, const platform::icmp6::Address& peer) {
  if (form == kReply) {
    request[0] = platform::icmp6::kEchoReply;
    checksum6(request, kLoopback6, kLoopback6);
    return request;
  }
  checksum6(request, kLocal6, peer);  // as the kernel sent it
  Bytes quote = seeds::packet6(request, 1, kLocal6, peer);
  if (form == kShortReport) quote = seeds::cut(quote, platform::icmp6::kIpv6HeaderSize + 8);
  const uint8_t type = form == kShortReport ? platform::icmp6::kTimeExceeded
                                            : platform::icmp6::kDestinationUnreachable;
  return seeds::icmp6Error(type, 3, quote, kRouter6, kLocal6);
}

void mutate(Bytes& b, uint8_t cut, uint8_t at, uint8_t flip) {
  b.resize(b.size() - std::min<size_t>(cut, b.size()));
  if (!b.empty()) b[at % b.size()] ^= flip;
}

// --- one input's dispatcher and the client around it -----------------------

class Rig {
 public:
  Rig() : openAtStart_(openDescriptors()) {
    pair(SOCK_SEQPACKET, control_);
    pair(SOCK_SEQPACKET, raw_);
    pair(SOCK_SEQPACKET, raw6_);
    raw6Slot_ = note(dup(raw6_[0]));
    ControlChannel channel;
    check(readControlChannel(control_[1], &channel));
    Identity identity;
    identity.identifier = kIdentifier;
    identity.firstSequence = 0xFFFE;  // the sequence numbers wrap within a run
    dispatcher_ =
        std::make_unique<Dispatcher>(Dispatcher::Sockets{control_[1], raw_[0], raw6Slot_}, identity,
                                     channel, InterfaceReader{readInterfaces, releaseInterfaces});
  }

  ~Rig() {
    dispatcher_.reset();
    for (const Endpoint& e : endpoints_) {
      check(hungUp(e.client));
      close(e.client);
    }
    for (int fd : {control_[0], control_[1], raw_[0], raw_[1], raw6_[0], raw6_[1], raw6Slot_, udp6_,
                   sender6_})
      if (fd >= 0) close(fd);
    check(openDescriptors() == openAtStart_);
  }

  void serve(uint8_t pass, const uint8_t* bytes, size_t len);
  void relay(const uint8_t* bytes, size_t len);
  void answer(uint8_t form, uint32_t peer, uint8_t cut, uint8_t at, uint8_t flip);
  void relay6(const uint8_t* bytes, size_t len);
  void answer6(uint8_t form, const uint8_t* peer, uint8_t cut, uint8_t at, uint8_t flip);
  void channel(uint8_t which, uint8_t what);

 private:
  struct Endpoint {
    uint16_t id;
    int client;  // our end of its data channel
    bool v6;
  };

  static int note(int fd) {
    check(fd >= 0);
    return fd;
  }
  void pair(int type, int (&fds)[2]) {
    check(socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds) == 0);
    note(fds[0]);
    note(fds[1]);
  }
  // The descriptor a record carries, and the end of ours whose hang-up
  // shows that it was closed (-1: none).
  int make(uint8_t pass, int* watched);
  void served(bool second, const uint8_t* bytes, size_t len, int32_t result);
  static bool resultOnData(const std::optional<Message>& request);
  // The result of an echo sent with kResultOnData: its failure on its
  // data channel, -EBADF for an endpoint nobody opened, else its size.
  int32_t dataChannelResult(const Message& request);
  // What the raw sockets' peers got since; only an echo sends.
  size_t sent(Bytes* last, int fd);
  // Checks and counts what waits on the data channels.
  size_t delivered();
  void checkRelayed(size_t most);
  bool openUdp6();

  const size_t openAtStart_;
  int control_[2] = {-1, -1};  // the client's end, the dispatcher's
  int raw_[2] = {-1, -1};      // the dispatcher's, ours
  int raw6_[2] = {-1, -1};
  int raw6Slot_ = -1;  // the dispatcher's ICMPv6 descriptor
  int udp6_ = -1, sender6_ = -1;
  Bytes lastRequest_, lastRequest6_;
  std::vector<Endpoint> endpoints_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

int Rig::make(uint8_t pass, int* watched) {
  int fds[2];
  *watched = -1;
  switch (pass & kPassMask) {
    case kFreshChannel:
      pair(SOCK_SEQPACKET, fds);
      *watched = fds[0];
      return fds[1];
    case kStream:
      pair(SOCK_STREAM, fds);
      *watched = fds[0];
      return fds[1];
    case kControlItself:
      return note(dup(control_[1]));
    case kControlPeer:
      return note(dup(control_[0]));
    case kHeldPeer:
      return endpoints_.empty() ? -1 : note(dup(endpoints_.back().client));
    case kPipe:
      check(pipe2(fds, O_CLOEXEC) == 0);
      note(fds[0]);
      *watched = note(fds[1]);
      return fds[0];
    case kDatagramSocket:
      // A datagram socket shows no hang-up: whether it was closed shows
      // only where it was handed over directly.
      pair(SOCK_DGRAM, fds);
      close(fds[0]);
      return fds[1];
    default:
      return -1;
  }
}

void Rig::serve(uint8_t pass, const uint8_t* bytes, size_t len) {
  const bool through = (pass & (kThroughChannel | kSecondDescriptor)) != 0;
  int watched = -1, watched2 = -1;
  const int passed = make(pass, &watched);
  std::vector<int> carried;
  if (passed >= 0) carried.push_back(passed);
  if (passed >= 0 && (pass & kSecondDescriptor)) {
    int fds[2];
    pair(SOCK_SEQPACKET, fds);
    watched2 = fds[0];
    carried.push_back(fds[1]);
  }
  size_t seen = len;
  if (through) {
    // The client's copies go once they are on their way, as in the program.
    bool sent = false;
    sendWith(control_[0], Bytes(bytes, bytes + len), carried, &sent);
    for (int fd : carried) close(fd);
    if (!sent) {
      for (int fd : {watched, watched2})
        if (fd >= 0) close(fd);
      return;
    }
    check(dispatcher_->serveRequest());
    seen = std::min(len, kMaxRecord + 1);  // what its read takes of a record
  } else {
    dispatcher_->serveRecord(bytes, len, passed);
  }

  const auto request = validateRequest(bytes, seen);
  int32_t value;
  if (watched2 < 0 && resultOnData(request)) {
    value = dataChannelResult(*request);
  } else {
    Bytes result;
    check(readRecord(control_[0], &result));
    const auto m = decode(result.data(), result.size());
    check(m && m->kind == kResult && m->payloadLen == 0);
    const auto asked = decode(bytes, seen);
    check(m->endpoint == (asked ? asked->endpoint : 0) && m->tag == (asked ? asked->tag : 0));
    check(!readRecord(control_[0], &result));  // one result alone
    std::memcpy(&value, &m->argument, 4);
  }
  served(watched2 >= 0, bytes, seen, value);

  const bool opened = request && request->kind == kOpen && value == 0;
  if (opened) {
    // Only a fresh data channel of the client's own may open an endpoint.
    check((pass & kPassMask) == kFreshChannel && !hungUp(watched));
    endpoints_.push_back({request->endpoint, watched, request->argument == AF_INET6});
  } else {
    if (watched >= 0) check(hungUp(watched));
    if (!through && passed >= 0) check(!isOpen(passed));
    if (watched >= 0) close(watched);
  }
  if (watched2 >= 0) {
    check(hungUp(watched2));
    close(watched2);
  }
  check(dispatcher_->endpoints() == endpoints_.size());
  check(delivered() == 0);
}

bool Rig::resultOnData(const std::optional<Message>& request) {
  return request && (request->kind == kEcho || request->kind == kEcho6) &&
         echoOrder(*request).resultOnData;
}

int32_t Rig::dataChannelResult(const Message& request) {
  Bytes record;
  check(!readRecord(control_[0], &record));
  const auto e = std::find_if(endpoints_.begin(), endpoints_.end(),
                              [&](const Endpoint& x) { return x.id == request.endpoint; });
  // An endpoint it does not know has no channel for the failure.
  if (e == endpoints_.end()) return -EBADF;
  if (!readRecord(e->client, &record)) return static_cast<int32_t>(8 + echoOrder(request).dataLen);
  const auto m = validateDatagram(record.data(), record.size());
  check(m && m->kind == kResult && m->endpoint == request.endpoint && m->tag == request.tag);
  int32_t value;
  std::memcpy(&value, &m->argument, 4);
  return value;
}

void Rig::served(bool second, const uint8_t* bytes, size_t len, int32_t result) {
  const auto request = validateRequest(bytes, len);
  check(result > -4096);
  if (!request || second) check(result == -EINVAL);
  const bool echo = request && (request->kind == kEcho || request->kind == kEcho6);
  if (result > 0) check(echo && result == static_cast<int32_t>(8 + echoOrder(*request).dataLen));
  if (result == 0) check(!echo);
  Bytes v4, v6;
  const size_t sent4 = sent(&v4, raw_[1]), sent6 = sent(&v6, raw6_[1]);
  if (result <= 0) {
    check(sent4 == 0 && sent6 == 0);
    return;
  }
  const bool isV6 = request->kind == kEcho6;
  check(sent4 == (isV6 ? 0u : 1u) && sent6 == (isV6 ? 1u : 0u));
  const Bytes& r = isV6 ? v6 : v4;
  check(r.size() == static_cast<size_t>(result) + 8);
  check(r[0] == (isV6 ? platform::icmp6::kEchoRequest : platform::icmp::kEchoRequest));
  check(platform::icmp::loadBe16(r.data() + 4) == kIdentifier);
  (isV6 ? lastRequest6_ : lastRequest_) = r;
}

size_t Rig::sent(Bytes* last, int fd) {
  size_t count = 0;
  Bytes record;
  while (readRecord(fd, &record)) {
    *last = record;
    ++count;
  }
  return count;
}

size_t Rig::delivered() {
  size_t count = 0;
  Bytes record;
  for (const Endpoint& e : endpoints_) {
    while (readRecord(e.client, &record)) {
      check(record.size() <= kMaxRecord);
      const auto m = validateDatagram(record.data(), record.size());
      check(m && m->endpoint == e.id && m->kind == (e.v6 ? kDatagram6 : kDatagram));
      ++count;
    }
  }
  return count;
}

// One datagram was relayed: each endpoint heard it once at most, and
// nothing was left waiting.
void Rig::checkRelayed(size_t most) {
  check(delivered() <= most);
  Bytes record;
  check(!readRecord(raw_[0], &record));
  if (udp6_ >= 0) check(!readRecord(udp6_, &record));
  check(dispatcher_->endpoints() == endpoints_.size());
}

void Rig::relay(const uint8_t* bytes, size_t len) {
  check(send(raw_[1], bytes, len, MSG_DONTWAIT) == static_cast<ssize_t>(len));
  dispatcher_->relayDatagrams();
  checkRelayed(endpoints_.size());
}

void Rig::answer(uint8_t form, uint32_t peer, uint8_t cut, uint8_t at, uint8_t flip) {
  if (lastRequest_.size() < 8) return;
  Bytes d = answer4(lastRequest_, form % kForms, peer);
  mutate(d, cut, at, flip);
  relay(d.data(), d.size());
}

bool Rig::openUdp6() {
  if (udp6_ >= 0) return true;
  sockaddr_in6 here = inet6(kLoopback6);
  for (int* fd : {&udp6_, &sender6_}) {
    *fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (*fd < 0) return false;
    note(*fd);
    if (bind(*fd, reinterpret_cast<sockaddr*>(&here), sizeof here) != 0) return false;
  }
  const int on = 1;
  socklen_t len = sizeof here;
  return setsockopt(udp6_, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on) == 0 &&
         getsockname(udp6_, reinterpret_cast<sockaddr*>(&here), &len) == 0 &&
         connect(sender6_, reinterpret_cast<sockaddr*>(&here), sizeof here) == 0;
}

void Rig::relay6(const uint8_t* bytes, size_t len) {
  // A host without IPv6 loopback has no ICMPv6 to relay.
  if (!openUdp6()) return;
  if (send(sender6_, bytes, len, MSG_DONTWAIT) != static_cast<ssize_t>(len)) return;
  pollfd p{udp6_, POLLIN, 0};
  check(poll(&p, 1, 1000) == 1);
  check(dup2(udp6_, raw6Slot_) == raw6Slot_);
  dispatcher_->relayMessages6();
  check(dup2(raw6_[0], raw6Slot_) == raw6Slot_);
  checkRelayed(endpoints_.size());
}

void Rig::answer6(uint8_t form, const uint8_t* peer, uint8_t cut, uint8_t at, uint8_t flip) {
  if (lastRequest6_.size() < 8) return;
  platform::icmp6::Address to;
  std::memcpy(to.data(), peer, 16);
  Bytes m = ::answer6(lastRequest6_, form % kForms, to);
  mutate(m, cut, at, flip);
  relay6(m.data(), m.size());
}

void Rig::channel(uint8_t which, uint8_t what) {
  if (endpoints_.empty()) return;
  const auto e = endpoints_.begin() + which % endpoints_.size();
  int pipeFds[2] = {-1, -1};
  if (what % 2 == 0) {
    close(e->client);
    endpoints_.erase(e);
  } else {
    check(pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) == 0);
    note(pipeFds[0]);
    note(pipeFds[1]);
    bool sent = false;
    sendWith(e->client, Bytes(static_cast<size_t>(what), 0), {pipeFds[1]}, &sent);
    check(sent);
    close(pipeFds[1]);
  }
  std::vector<pollfd> fds;
  dispatcher_->pollSet(fds);
  check(fds.size() == Dispatcher::kFirstChannel + endpoints_.size() + (what % 2 == 0 ? 1 : 0));
  check(poll(fds.data(), fds.size(), 0) >= 1);
  dispatcher_->serveChannels(fds);
  check(dispatcher_->endpoints() == endpoints_.size());
  if (pipeFds[0] >= 0) {
    char c;
    check(read(pipeFds[0], &c, 1) == 0);  // the write end handed over is closed
    close(pipeFds[0]);
  }
  check(delivered() == 0);
}

// Reads the operations off the input; false where it is cut short.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}
  bool take(size_t n, const uint8_t** out) {
    if (static_cast<size_t>(end_ - at_) < n) return false;
    *out = at_;
    at_ += n;
    return true;
  }
  bool byte(uint8_t* out) {
    const uint8_t* p;
    if (!take(1, &p)) return false;
    *out = *p;
    return true;
  }
  bool sized(const uint8_t** out, size_t* len) {
    const uint8_t* p;
    if (!take(2, &p)) return false;
    *len = platform::icmp::loadBe16(p);
    return take(*len, out);
  }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rig rig;
  Reader in(data, size);
  uint8_t op;
  while (in.byte(&op)) {
    const uint8_t *p, *args;
    size_t len;
    uint8_t pass, a, b;
    switch (op % kOperations) {
      case kServeRecord:
        if (!in.byte(&pass) || !in.sized(&p, &len)) return 0;
        // An exact-size copy, so that any read past the record is caught.
        rig.serve(pass, Bytes(p, p + len).data(), len);
        break;
      case kRelayDatagram:
        if (!in.sized(&p, &len)) return 0;
        rig.relay(p, len);
        break;
      case kAnswer: {
        if (!in.take(8, &args)) return 0;
        uint32_t peer;
        std::memcpy(&peer, args + 1, 4);
        rig.answer(args[0], peer, args[5], args[6], args[7]);
        break;
      }
      case kRelayMessage6:
        if (!in.sized(&p, &len)) return 0;
        rig.relay6(p, len);
        break;
      case kAnswer6:
        if (!in.take(20, &args)) return 0;
        rig.answer6(args[0], args + 1, args[17], args[18], args[19]);
        break;
      case kChannel:
        if (!in.byte(&a) || !in.byte(&b)) return 0;
        rig.channel(a, b);
        break;
    }
  }
  return 0;
}

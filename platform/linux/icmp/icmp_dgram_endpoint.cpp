#include "platform/linux/icmp/icmp_dgram_endpoint.h"

#include <time.h>
// After time.h: the header uses struct timespec without including it.
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/linux/system_calls.h"
#include "platform/wire/icmp_parse.h"
#include "platform/wire/icmp_parse_v6.h"

namespace platform {

// One endpoint as the hub sees it. Members below `ready` are guarded by the
// hub's mutex.
struct DgramChannel {
  int family = AF_INET;
  int sock = -1;
  int ready = -1;  // counting eventfd: one count per queued datagram
  bool registered = false;
  bool connected = false;
  IpAddress peer;
  IpAddress local;  // unspecified until bound
  std::vector<uint8_t> lastRequest;
  uint64_t reportsSeen = 0;
  struct Queued {
    std::vector<uint8_t> bytes;
    IpAddress from;
  };
  std::deque<Queued> queue;

  ~DgramChannel() {
    if (sock >= 0) sys().close(sock);
    if (ready >= 0) sys().close(ready);
  }
};

namespace {

// A raw socket's receive buffer would hold about as many small datagrams.
constexpr size_t kQueueLimit = 64;
constexpr int kReadsPerWake = 16;
// A hub without its thread cannot serve: the create fails as the sockets
// layer fails a socket for want of system resources other than descriptors
// (10055, no buffer space), the same code a lookup gets without a worker.
constexpr int kNoThread = ENOBUFS;

// One recvmsg with room for ancillary data; the peer is unspecified when
// none came.
struct Received {
  ssize_t length;
  size_t controlLength;
  IpAddress peer;
};

Received receive(int sock, uint8_t* buf, size_t len, uint8_t* control, size_t controlSize,
                 int flags) {
  sockaddr_storage name{};
  iovec iov{buf, len};
  msghdr msg{};
  msg.msg_name = &name;
  msg.msg_namelen = sizeof name;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = controlSize;
  const ssize_t n = sys().recvmsg(sock, &msg, flags);
  if (n < 0) return {n, 0, {}};
  IpAddress peer;
  if (!fromKernel(reinterpret_cast<const sockaddr*>(&name), msg.msg_namelen, &peer))
    peer = IpAddress();
  return {n, msg.msg_controllen, peer};
}

icmp6::Address bytes16(const IpAddress& a) {
  icmp6::Address out{};
  std::memcpy(out.data(), a.bytes, 16);
  return out;
}

// One run of the hub's thread: what that thread alone polls and obeys.
// A run that was told to stop never serves again; the next add() starts a
// run of its own, so a thread that is still winding down never meets the
// wake descriptor or the flags of its successor.
struct HubRun {
  int wake = -1;      // counting eventfd that breaks the thread's poll
  bool stop = false;  // guarded by the hub's mutex, as are the two below
  bool finished = false;
  uint64_t seen = 0;  // the last generation of the channel list it took
  ~HubRun() {
    if (wake >= 0) sys().close(wake);
  }
};

// Reads every unprivileged ICMP socket of the process and hands each
// datagram to the endpoints that a raw socket in their place would get.
//
// Lifecycle: the first add() starts a thread; the remove() of the last
// channel stops it and is the one caller that joins it, after letting go of
// the mutex, so add() never waits for a thread to end and never meets a
// handle that another caller is joining.
class DgramHub {
 public:
  static DgramHub& instance() {
    static DgramHub* hub = new DgramHub;  // lives to the end; its thread may too
    return *hub;
  }

  std::mutex mu;

  // 0, or the errno that kept the hub from serving `channel`.
  int add(const std::shared_ptr<DgramChannel>& channel) {
    std::lock_guard lock(mu);
    if (!run_) {
      auto run = std::make_shared<HubRun>();
      run->wake = sys().eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
      if (run->wake < 0) return errno;
      std::thread thread;
      if (sys().startThread(&thread, [this, run] { serve(*run); }) != 0) return kNoThread;
      run_ = std::move(run);
      thread_ = std::move(thread);
    }
    channel->registered = true;
    channels_.push_back(channel);
    ++generation_;
    changed_.notify_all();
    wake(*run_);
    return 0;
  }

  // Returns once the hub's thread holds no reference to `channel` any more,
  // so that dropping the caller's reference closes its socket at once.
  void remove(const std::shared_ptr<DgramChannel>& channel) {
    std::unique_lock lock(mu);
    if (!channel->registered) return;
    channel->registered = false;
    std::erase(channels_, channel);
    const uint64_t target = ++generation_;
    std::shared_ptr<HubRun> run = run_;
    changed_.notify_all();
    wake(*run);
    if (channels_.empty()) {
      run->stop = true;
      run_.reset();
      std::thread ending = std::move(thread_);
      lock.unlock();
      ending.join();
      return;
    }
    released_.wait_for(lock, std::chrono::seconds(2),
                       [&] { return run->finished || run->seen >= target; });
  }

  ssize_t pop(DgramChannel& c, uint8_t* buf, size_t len, IpAddress* from) {
    std::lock_guard lock(mu);
    if (c.queue.empty()) return -EAGAIN;
    uint64_t one;
    if (sys().read(c.ready, &one, sizeof one) != sizeof one) {
      // The count and the queue always move together; nothing to undo.
    }
    const std::vector<uint8_t>& d = c.queue.front().bytes;
    const size_t kept = d.size() < len ? d.size() : len;
    if (kept > 0) std::memcpy(buf, d.data(), kept);
    if (from != nullptr) *from = c.queue.front().from;
    c.queue.pop_front();
    return static_cast<ssize_t>(kept);
  }

  // Caller holds `mu`.
  void readErrors(DgramChannel& c) {
    for (int i = 0; i < kReadsPerWake; ++i) {
      uint8_t quoted[576];
      alignas(cmsghdr) uint8_t control[512];
      const Received r = receive(c.sock, quoted, sizeof quoted, control, sizeof control,
                                 MSG_ERRQUEUE | MSG_DONTWAIT);
      if (r.length < 0) return;
      const ssize_t n = r.length;
      if (c.family == AF_INET6) {
        readError6(c, r, quoted, static_cast<size_t>(n), control);
        continue;
      }

      icmp::ErrorReport report;
      report.control = icmp::parseControl(control, r.controlLength);
      if (report.control.hasError && report.control.origin == SO_EE_ORIGIN_ICMP) ++c.reportsSeen;
      report.originalDestination = r.peer.ipv4();
      report.localAddr = localAddress(c).ipv4();
      report.quoted = quoted;
      report.quotedLen = static_cast<size_t>(n);
      report.originalLength = c.lastRequest.size();
      report.identifier = identifier(c);
      uint8_t datagram[64];
      const size_t len = icmp::datagramFromErrorReport(report, datagram, sizeof datagram);
      if (len > 0) distribute(c, datagram, len, *report.control.offender, report.localAddr);
    }
  }

  // Caller holds `mu`. An ICMPv6 report comes as the message the router
  // sent, without its IPv6 header, as a raw ICMPv6 socket gives it.
  void readError6(DgramChannel& c, const Received& r, const uint8_t* quoted, size_t n,
                  const uint8_t* control) {
    icmp6::ErrorReport report;
    report.control = icmp::parseControl(control, r.controlLength);
    if (report.control.hasError && report.control.origin == SO_EE_ORIGIN_ICMP6) ++c.reportsSeen;
    if (!report.control.offender6) return;
    const IpAddress local = localAddress(c);
    report.originalDestination = bytes16(r.peer);
    report.localAddr = bytes16(local);
    report.quoted = quoted;
    report.quotedLen = n;
    report.identifier = identifier(c);
    uint8_t message[icmp6::kMinimumMtu];
    const size_t len = icmp6::messageFromErrorReport(report, message, sizeof message);
    const IpAddress offender = IpAddress::ipv6(report.control.offender6->data());
    if (len > 0) distribute(c, message, len, offender, local);
  }

 private:
  DgramHub() = default;

  static void wake(const HubRun& run) {
    const uint64_t one = 1;
    if (sys().write(run.wake, &one, sizeof one) != sizeof one) {
      // Already signalled: the counter is far from full.
    }
  }

  void serve(HubRun& run) {
    std::vector<std::shared_ptr<DgramChannel>> snapshot;
    std::vector<pollfd> fds;
    for (;;) {
      {
        std::lock_guard lock(mu);
        if (run.stop) {
          snapshot.clear();
          run.finished = true;
          released_.notify_all();
          return;
        }
        snapshot = channels_;  // drops what the last pass held
        run.seen = generation_;
        released_.notify_all();
      }
      fds.assign(1, pollfd{run.wake, POLLIN, 0});
      for (const auto& c : snapshot) fds.push_back(pollfd{c->sock, POLLIN, 0});
      if (sys().poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        // Nothing to wait on as things are: sleep until the set changes.
        std::unique_lock lock(mu);
        changed_.wait(lock, [&] { return run.stop || generation_ != run.seen; });
        continue;
      }
      std::lock_guard lock(mu);
      if (fds[0].revents & POLLIN) {
        uint64_t count;
        if (sys().read(run.wake, &count, sizeof count) < 0) {
          // Another pass drains it.
        }
      }
      for (size_t i = 0; i < snapshot.size(); ++i) {
        DgramChannel& c = *snapshot[i];
        if (!c.registered) continue;
        const short events = fds[i + 1].revents;
        if (events & POLLERR) readErrors(c);
        if (events & POLLIN) readMessages(c);
      }
    }
  }

  void readMessages(DgramChannel& c) {
    for (int i = 0; i < kReadsPerWake; ++i) {
      uint8_t message[icmp::kMaxDatagram - icmp::kIpHeaderSize];
      alignas(cmsghdr) uint8_t control[256];
      const Received r =
          receive(c.sock, message, sizeof message, control, sizeof control, MSG_DONTWAIT);
      if (r.length < 0) return;
      const ssize_t n = r.length;
      const icmp::ControlInfo info = icmp::parseControl(control, r.controlLength);
      if (c.family == AF_INET6) {
        const IpAddress destination =
            info.localAddr6 ? IpAddress::ipv6(info.localAddr6->data()) : localAddress(c);
        uint8_t reply[icmp::kMaxDatagram];
        const size_t len = icmp6::messageFromReply(message, static_cast<size_t>(n), identifier(c),
                                                   reply, sizeof reply);
        if (len > 0) distribute(c, reply, len, r.peer, destination);
        continue;
      }
      const uint32_t source = r.peer.ipv4();
      const uint32_t destination = info.localAddr.value_or(localAddress(c).ipv4());
      uint8_t datagram[icmp::kMaxDatagram];
      const size_t len = icmp::datagramFromMessage(message, static_cast<size_t>(n), source,
                                                   destination, info.ttl.value_or(64),
                                                   identifier(c), datagram, sizeof datagram);
      if (len > 0) distribute(c, datagram, len, source, destination);
    }
  }

  static IpAddress localAddress(const DgramChannel& c) {
    if (!c.local.isUnspecified()) return c.local;
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    IpAddress a;
    a.family = c.family;
    if (sys().getsockname(c.sock, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return a;
    if (!fromKernel(reinterpret_cast<const sockaddr*>(&sa), len, &a)) a.family = c.family;
    return a;
  }

  static std::optional<uint16_t> identifier(const DgramChannel& c) {
    if (c.lastRequest.size() < icmp::kIcmpHeaderSize) return std::nullopt;
    return static_cast<uint16_t>(c.lastRequest[4] << 8 | c.lastRequest[5]);
  }

  static bool addressedTo(const DgramChannel& c, const IpAddress& destination) {
    return c.local.isUnspecified() || destination.isUnspecified() || destination.sameHost(c.local);
  }

  // A raw socket gets what is addressed to its bound address and, once
  // connected, only what its peer sent; an unconnected one sees the ICMP
  // meant for every endpoint.
  void distribute(const DgramChannel& origin, const uint8_t* datagram, size_t len,
                  const IpAddress& source, const IpAddress& destination) {
    for (const auto& c : channels_) {
      if (c->family != origin.family) continue;
      const bool own = c.get() == &origin;
      bool take = addressedTo(*c, destination);
      if (own && c->connected && !source.sameHost(c->peer)) take = false;
      if (!own && c->connected) take = false;
      if (!take || c->queue.size() >= kQueueLimit) continue;
      c->queue.push_back(DgramChannel::Queued{{datagram, datagram + len}, source});
      const uint64_t one = 1;
      if (sys().write(c->ready, &one, sizeof one) != sizeof one) {
        c->queue.pop_back();
      }
    }
  }

  std::shared_ptr<HubRun> run_;  // the serving run; none while no channel is open
  std::thread thread_;           // its thread, joined by the remove() that stops it
  std::vector<std::shared_ptr<DgramChannel>> channels_;
  uint64_t generation_ = 0;
  std::condition_variable released_;
  std::condition_variable changed_;
};

int setFlag(int sock, int level, int option) {
  const int on = 1;
  return sys().setsockopt(sock, level, option, &on, sizeof on) == 0 ? 0 : errno;
}

}  // namespace

std::unique_ptr<IcmpDgramEndpoint> IcmpDgramEndpoint::open(int* err, int family) {
  if (family != AF_INET && family != AF_INET6) {
    if (err) *err = EAFNOSUPPORT;
    return nullptr;
  }
  const bool ipv6 = family == AF_INET6;
  auto channel = std::make_shared<DgramChannel>();
  channel->family = family;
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
  return transmit(icmp, len, &destination);
}

ssize_t IcmpDgramEndpoint::transmit(const uint8_t* icmp, size_t len, const IpAddress* destination) {
  DgramHub& hub = DgramHub::instance();
  uint64_t reports;
  {
    std::lock_guard lock(hub.mu);
    channel_->lastRequest.assign(icmp, icmp + len);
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
    const ssize_t sent = destination
                             ? sys().sendto(channel_->sock, icmp, len, MSG_DONTWAIT | MSG_NOSIGNAL,
                                            k.get(), k.length)
                             : sys().send(channel_->sock, icmp, len, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return sent;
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

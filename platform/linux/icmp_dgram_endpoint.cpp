#include "platform/linux/icmp_dgram_endpoint.h"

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

namespace platform {

// One endpoint as the hub sees it. Members below `ready` are guarded by the
// hub's mutex.
struct DgramChannel {
  int sock = -1;
  int ready = -1;  // counting eventfd: one count per queued datagram
  bool registered = false;
  bool connected = false;
  uint32_t peer = 0;
  uint32_t local = 0;
  std::vector<uint8_t> lastRequest;
  uint64_t reportsSeen = 0;
  std::deque<std::vector<uint8_t>> queue;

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

// One recvmsg with room for ancillary data; the peer is 0 when none came.
struct Received {
  ssize_t length;
  size_t controlLength;
  uint32_t peer;
};

Received receive(int sock, uint8_t* buf, size_t len, uint8_t* control, size_t controlSize,
                 int flags) {
  sockaddr_in name{};
  iovec iov{buf, len};
  msghdr msg{};
  msg.msg_name = &name;
  msg.msg_namelen = sizeof name;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = controlSize;
  const ssize_t n = sys().recvmsg(sock, &msg, flags);
  if (n < 0) return {n, 0, 0};
  return {n, msg.msg_controllen, msg.msg_namelen >= sizeof name ? name.sin_addr.s_addr : 0u};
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

  ssize_t pop(DgramChannel& c, uint8_t* buf, size_t len) {
    std::lock_guard lock(mu);
    if (c.queue.empty()) return -EAGAIN;
    uint64_t one;
    if (sys().read(c.ready, &one, sizeof one) != sizeof one) {
      // The count and the queue always move together; nothing to undo.
    }
    const std::vector<uint8_t>& d = c.queue.front();
    const size_t kept = d.size() < len ? d.size() : len;
    std::memcpy(buf, d.data(), kept);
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

      icmp::ErrorReport report;
      report.control = icmp::parseControl(control, r.controlLength);
      if (report.control.hasError && report.control.origin == SO_EE_ORIGIN_ICMP) ++c.reportsSeen;
      report.originalDestination = r.peer;
      report.localAddr = localAddress(c);
      report.quoted = quoted;
      report.quotedLen = static_cast<size_t>(n);
      report.originalLength = c.lastRequest.size();
      report.identifier = identifier(c);
      uint8_t datagram[64];
      const size_t len = icmp::datagramFromErrorReport(report, datagram, sizeof datagram);
      if (len > 0) distribute(c, datagram, len, *report.control.offender, report.localAddr);
    }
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
      const uint32_t source = r.peer;
      const uint32_t destination = info.localAddr.value_or(localAddress(c));
      uint8_t datagram[icmp::kMaxDatagram];
      const size_t len = icmp::datagramFromMessage(message, static_cast<size_t>(n), source,
                                                   destination, info.ttl.value_or(64),
                                                   identifier(c), datagram, sizeof datagram);
      if (len > 0) distribute(c, datagram, len, source, destination);
    }
  }

  static uint32_t localAddress(const DgramChannel& c) {
    if (c.local != 0) return c.local;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (sys().getsockname(c.sock, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return sa.sin_addr.s_addr;
  }

  static std::optional<uint16_t> identifier(const DgramChannel& c) {
    if (c.lastRequest.size() < icmp::kIcmpHeaderSize) return std::nullopt;
    return static_cast<uint16_t>(c.lastRequest[4] << 8 | c.lastRequest[5]);
  }

  static bool addressedTo(const DgramChannel& c, uint32_t destination) {
    return c.local == 0 || destination == 0 || destination == c.local;
  }

  // A raw socket gets what is addressed to its bound address and, once
  // connected, only what its peer sent; an unconnected one sees the ICMP
  // meant for every endpoint.
  void distribute(const DgramChannel& origin, const uint8_t* datagram, size_t len, uint32_t source,
                  uint32_t destination) {
    for (const auto& c : channels_) {
      const bool own = c.get() == &origin;
      bool take = addressedTo(*c, destination);
      if (own && c->connected && source != c->peer) take = false;
      if (!own && c->connected) take = false;
      if (!take || c->queue.size() >= kQueueLimit) continue;
      c->queue.emplace_back(datagram, datagram + len);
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

int setFlag(int sock, int option) {
  const int on = 1;
  return sys().setsockopt(sock, IPPROTO_IP, option, &on, sizeof on) == 0 ? 0 : errno;
}

sockaddr_in inetAddress(uint32_t networkOrder) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = networkOrder;
  return sa;
}

}  // namespace

std::unique_ptr<IcmpDgramEndpoint> IcmpDgramEndpoint::open(int* err, int family) {
  if (family != AF_INET) {
    if (err) *err = EAFNOSUPPORT;
    return nullptr;
  }
  auto channel = std::make_shared<DgramChannel>();
  channel->sock = sys().socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
  if (channel->sock < 0) {
    if (err) *err = errno;
    return nullptr;
  }
  int failed = setFlag(channel->sock, IP_RECVERR);
  if (!failed) failed = setFlag(channel->sock, IP_RECVTTL);
  if (!failed) failed = setFlag(channel->sock, IP_PKTINFO);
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

int IcmpDgramEndpoint::bind(const IpAddress& local) {
  if (local.family != AF_INET) return EAFNOSUPPORT;
  const uint32_t localAddr = local.ipv4();
  const sockaddr_in sa = inetAddress(localAddr);
  if (sys().bind(channel_->sock, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
    return errno;
  std::lock_guard lock(DgramHub::instance().mu);
  channel_->local = localAddr;
  return 0;
}

int IcmpDgramEndpoint::connect(const IpAddress& peer) {
  if (peer.family != AF_INET) return EAFNOSUPPORT;
  const uint32_t peerAddr = peer.ipv4();
  const sockaddr_in sa = inetAddress(peerAddr);
  if (sys().connect(channel_->sock, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
    return errno;
  std::lock_guard lock(DgramHub::instance().mu);
  channel_->connected = true;
  channel_->peer = peerAddr;
  return 0;
}

int IcmpDgramEndpoint::setTtl(int ttl) {
  if (ttl < 1 || ttl > 255) return EINVAL;
  return sys().setsockopt(channel_->sock, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) == 0 ? 0 : errno;
}

ssize_t IcmpDgramEndpoint::send(const uint8_t* icmp, size_t len) {
  return transmit(icmp, len, nullptr);
}

ssize_t IcmpDgramEndpoint::sendTo(const uint8_t* icmp, size_t len, const IpAddress& destination) {
  if (destination.family != AF_INET) return -EAFNOSUPPORT;
  const uint32_t v4 = destination.ipv4();
  return transmit(icmp, len, &v4);
}

ssize_t IcmpDgramEndpoint::transmit(const uint8_t* icmp, size_t len, const uint32_t* destination) {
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

  const sockaddr_in sa = inetAddress(destination ? *destination : 0);
  for (int attempt = 0;; ++attempt) {
    const ssize_t sent = destination
                             ? sys().sendto(channel_->sock, icmp, len, MSG_DONTWAIT | MSG_NOSIGNAL,
                                            reinterpret_cast<const sockaddr*>(&sa), sizeof sa)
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
  const ssize_t n = DgramHub::instance().pop(*channel_, buf, len);
  if (n >= 20 && from != nullptr) {
    uint32_t source;
    std::memcpy(&source, buf + 12, 4);
    *from = IpAddress(source);
  }
  return n;
}

}  // namespace platform

#include "platform/linux/icmp/dgram_hub.h"

#include <time.h>
// After time.h: the header uses struct timespec without including it.
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/linux/icmp/book_address.h"
#include "platform/linux/system_calls.h"
#include "platform/wire/echo_nonce.h"
#include "platform/wire/icmp_parse.h"
#include "platform/wire/icmp_parse_v6.h"

namespace platform {

namespace {

// A raw socket's receive buffer would hold about as many small datagrams.
constexpr size_t kQueueLimit = 64;
constexpr int kReadsPerWake = 16;
// A hub without its thread cannot serve: the create fails as the sockets
// layer fails a socket for want of system resources other than descriptors
// (10055, no buffer space), the same code a lookup gets without a worker.
constexpr int kNoThread = ENOBUFS;

}  // namespace

// One recvmsg with room for ancillary data; the peer is unspecified when
// none came.
struct Received {
  ssize_t length;
  size_t controlLength;
  IpAddress peer;
};

namespace {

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

// Whether what reached `c`'s socket answers one of its requests; if so it is
// made what the page's own request would have got, and its length given.
size_t ownAnswer(DgramChannel& c, uint8_t* answer, size_t len, const IpAddress& source) {
  if (len == 0 || !c.book) return 0;
  return c.book->restore(answer, len, bookAddress(source), std::chrono::steady_clock::now());
}

icmp6::Address bytes16(const IpAddress& a) {
  icmp6::Address out{};
  std::memcpy(out.data(), a.bytes, 16);
  return out;
}

}  // namespace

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

DgramHub& DgramHub::instance() {
  static DgramHub* hub = new DgramHub;  // lives to the end; its thread may too
  return *hub;
}

// 0, or the errno that kept the hub from serving `channel`.
int DgramHub::add(const std::shared_ptr<DgramChannel>& channel) {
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
void DgramHub::remove(const std::shared_ptr<DgramChannel>& channel) {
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

ssize_t DgramHub::pop(DgramChannel& c, uint8_t* buf, size_t len, IpAddress* from) {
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
void DgramHub::readErrors(DgramChannel& c) {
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
    const IpAddress offender = *report.control.offender;
    const size_t len = ownAnswer(
        c, datagram, icmp::datagramFromErrorReport(report, datagram, sizeof datagram), offender);
    if (len > 0) distribute(c, datagram, len, offender, report.localAddr);
  }
}

// Caller holds `mu`. An ICMPv6 report comes as the message the router
// sent, without its IPv6 header, as a raw ICMPv6 socket gives it.
void DgramHub::readError6(DgramChannel& c, const Received& r, const uint8_t* quoted, size_t n,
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
  const IpAddress offender = IpAddress::ipv6(report.control.offender6->data());
  const size_t len = ownAnswer(
      c, message, icmp6::messageFromErrorReport(report, message, sizeof message), offender);
  if (len > 0) distribute(c, message, len, offender, local);
}

void DgramHub::wake(const HubRun& run) {
  const uint64_t one = 1;
  if (sys().write(run.wake, &one, sizeof one) != sizeof one) {
    // Already signalled: the counter is far from full.
  }
}

void DgramHub::serve(HubRun& run) {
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

void DgramHub::readMessages(DgramChannel& c) {
  for (int i = 0; i < kReadsPerWake; ++i) {
    alignas(cmsghdr) uint8_t control[256];
    const Received r =
        receive(c.sock, message_.data(), message_.size(), control, sizeof control, MSG_DONTWAIT);
    if (r.length < 0) return;
    const auto n = static_cast<size_t>(r.length);
    const icmp::ControlInfo info = icmp::parseControl(control, r.controlLength);
    uint8_t* const out = datagram_.data();
    if (c.family == AF_INET6) {
      const IpAddress destination =
          info.localAddr6 ? IpAddress::ipv6(info.localAddr6->data()) : localAddress(c);
      const size_t built =
          icmp6::messageFromReply(message_.data(), n, identifier(c), out, datagram_.size());
      const size_t len = std::min(ownAnswer(c, out, built, r.peer), icmp::kMaxDatagram);
      if (len > 0) distribute(c, out, len, r.peer, destination);
      continue;
    }
    const uint32_t source = r.peer.ipv4();
    const uint32_t destination = info.localAddr.value_or(localAddress(c).ipv4());
    const size_t built =
        icmp::datagramFromMessage(message_.data(), n, source, destination, info.ttl.value_or(64),
                                  identifier(c), out, datagram_.size());
    size_t len = ownAnswer(c, out, built, source);
    if (len > icmp::kMaxDatagram) {
      // Cut as a read into a datagram of that size would have cut it.
      len = icmp::kMaxDatagram;
      icmp::storeBe16(out + 2, static_cast<uint16_t>(len));
      echo_nonce::redoIpChecksum(out, icmp::kIpHeaderSize);
    }
    if (len > 0) distribute(c, out, len, source, destination);
  }
}

IpAddress DgramHub::localAddress(const DgramChannel& c) {
  if (!c.local.isUnspecified()) return c.local;
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  IpAddress a;
  a.family = c.family;
  if (sys().getsockname(c.sock, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return a;
  if (!fromKernel(reinterpret_cast<const sockaddr*>(&sa), len, &a)) a.family = c.family;
  return a;
}

std::optional<uint16_t> DgramHub::identifier(const DgramChannel& c) {
  if (c.lastRequest.size() < icmp::kIcmpHeaderSize) return std::nullopt;
  return static_cast<uint16_t>(c.lastRequest[4] << 8 | c.lastRequest[5]);
}

bool DgramHub::addressedTo(const DgramChannel& c, const IpAddress& destination) {
  return c.local.isUnspecified() || destination.isUnspecified() || destination.sameHost(c.local);
}

// A raw socket gets what is addressed to its bound address and, once
// connected, only what its peer sent; an unconnected one sees the ICMP
// meant for every endpoint.
void DgramHub::distribute(const DgramChannel& origin, const uint8_t* datagram, size_t len,
                          const IpAddress& source, const IpAddress& destination) {
  for (const auto& c : channels_) {
    if (c->family != origin.family) continue;
    const bool own = c.get() == &origin;
    bool take = addressedTo(*c, destination);
    if (own && c->connected && !source.sameHost(c->peer)) take = false;
    if (!own && (c->connected || c->apart || origin.apart)) take = false;
    if (!take || c->queue.size() >= kQueueLimit) continue;
    c->queue.push_back(DgramChannel::Queued{{datagram, datagram + len}, source});
    const uint64_t one = 1;
    if (sys().write(c->ready, &one, sizeof one) != sizeof one) {
      c->queue.pop_back();
    }
  }
}

}  // namespace platform

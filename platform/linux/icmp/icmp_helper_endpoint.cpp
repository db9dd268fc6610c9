#include "platform/linux/icmp/icmp_helper_endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/linux/poll_wait.h"
#include "platform/linux/system_calls.h"
#include "platform/wire/icmp_helper_protocol.h"
#include "platform/wire/icmp_parse.h"
#include "platform/wire/icmp_parse_v6.h"

namespace platform {
namespace {

// A helper that does not answer within this long is taken as broken.
constexpr auto kAnswerTime = std::chrono::milliseconds(5000);
constexpr int kExitMs = 2000;
// Answers of calls that gave up waiting may still come; more than this many
// in a row means the helper says nothing we asked for.
constexpr int kStrayAnswers = 64;

std::string ownFolder() {
  char path[4096];
  const ssize_t n = sys().readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string exe(path, static_cast<size_t>(n));
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

void reap(pid_t pid) {
  const int pidfd = sys().pidfd_open(pid, 0);
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    if (sys().poll(&p, 1, kExitMs) <= 0) sys().kill(pid, SIGKILL);
    sys().close(pidfd);
  }
  while (sys().waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

int32_t resultOf(const helper::Message& m) {
  int32_t result;
  std::memcpy(&result, &m.argument, 4);
  return result;
}

}  // namespace

// The one helper of the process, shared by its endpoints.
class HelperProcess {
 public:
  static std::shared_ptr<HelperProcess> start(const std::string& path, int* err);
  ~HelperProcess() {
    if (watcher_.joinable()) {
      const uint64_t one = 1;
      if (sys().write(stop_, &one, sizeof one) != sizeof one) {
        // Already signalled.
      }
      // The watch itself lets go of a helper it saw end: it ends right after.
      if (watcher_.get_id() == std::this_thread::get_id())
        watcher_.detach();
      else
        watcher_.join();
    }
    if (stop_ >= 0) sys().close(stop_);
    if (pidfd_ >= 0) sys().close(pidfd_);
    sys().close(control_);
    std::lock_guard lock(lifeMu_);
    if (!reaped_) reap(pid_);
  }

  // Watches for the helper's end on a thread of its own, which calls
  // helperEnded with `self`, this process. Without a pidfd or the thread
  // the helper goes unwatched: its end is then seen at the next call.
  void watch(const std::weak_ptr<HelperProcess>& self);

  // One request and its result: 0 / bytes sent, or -errno. `passed`, if not
  // -1, goes along as the record's one descriptor.
  ssize_t call(uint8_t kind, uint16_t endpoint, uint32_t argument, const uint8_t* payload,
               size_t len, int passed = -1);
  uint16_t newEndpoint() {
    std::lock_guard lock(mu_);
    if (++endpoints_ == 0) ++endpoints_;
    return endpoints_;
  }
  bool gone() {
    std::lock_guard lock(mu_);
    return gone_;
  }
  pid_t pid() const { return pid_; }
  // The watch saw the helper end: it is reaped now, not when the last
  // endpoint lets go of it, and never signalled after.
  void reapEnded() {
    {
      std::lock_guard lock(lifeMu_);
      if (reaped_) return;
      while (sys().waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
      reaped_ = true;
    }
    std::lock_guard lock(mu_);
    gone_ = true;
  }
  // Started in place of one that ended, and when.
  bool replacement = false;
  std::chrono::steady_clock::time_point startedAt = std::chrono::steady_clock::now();

 private:
  HelperProcess(pid_t pid, int control) : pid_(pid), control_(control) {}
  // The next kResult of `tag`, or of the start when `kind` is kReady.
  ssize_t await(uint8_t kind, uint16_t tag);

  std::mutex mu_;  // one call at a time: a request, then its answer
  pid_t pid_;
  int control_;
  uint16_t tag_ = 0;
  uint16_t endpoints_ = 0;
  bool gone_ = false;
  std::mutex lifeMu_;
  bool reaped_ = false;
  int pidfd_ = -1;
  int stop_ = -1;  // eventfd that ends the watch
  std::thread watcher_;
};

// One endpoint's hold on the helper that serves it, which the watch moves
// to a new helper when the old one ends.
struct HelperLink {
  std::mutex mu;  // one call at a time; the watch takes it to move the endpoint
  std::shared_ptr<HelperProcess> helper;
  uint16_t id = 0;
  int data = -1;  // our end of the data channel; its number stays the same
  int family = AF_INET;
  std::optional<IpAddress> bound, peer;
  bool broken = false;  // its helper ended while it served: the next wait fails
  ~HelperLink() {
    if (data >= 0) sys().close(data);
  }
};

namespace {

std::mutex g_helperMutex;
std::weak_ptr<HelperProcess> g_helper;
int g_leases = 0;
std::shared_ptr<HelperProcess> g_kept;  // while leases are held
std::vector<std::weak_ptr<HelperLink>> g_links;
std::atomic<uint64_t> g_ended{0}, g_restarted{0};
// A helper that replaced another and ends sooner than this is not replaced
// in turn: it would only end again.
constexpr auto kShortestServingLife = std::chrono::seconds(10);

}  // namespace

std::shared_ptr<HelperProcess> HelperProcess::start(const std::string& path, int* err) {
  int control[2];
  if (sys().socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control) != 0) {
    *err = errno;
    return nullptr;
  }
  // Out of the way of the descriptor it becomes in the helper.
  const int childControl = sys().fcntl(control[1], F_DUPFD_CLOEXEC, 10);
  int spawnError = childControl < 0 ? errno : 0;
  sys().close(control[1]);
  pid_t pid = -1;
  if (childControl >= 0) {
    posix_spawn_file_actions_t actions;
    spawnError = posix_spawn_file_actions_init(&actions);
    if (spawnError == 0) {
      spawnError = posix_spawn_file_actions_adddup2(&actions, childControl, helper::kControlFd);
      char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
      char* envp[] = {nullptr};
      if (spawnError == 0)
        spawnError = sys().posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp);
      posix_spawn_file_actions_destroy(&actions);
    }
    sys().close(childControl);
  }
  if (spawnError != 0) {
    *err = spawnError;
    sys().close(control[0]);
    return nullptr;
  }
  std::shared_ptr<HelperProcess> process(new HelperProcess(pid, control[0]));
  const ssize_t ready = process->await(helper::kReady, 0);
  if (ready != 0) {
    *err = ready < 0 ? static_cast<int>(-ready) : EPROTO;
    return nullptr;
  }
  return process;
}

ssize_t HelperProcess::await(uint8_t kind, uint16_t tag) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
  for (int stray = 0; stray < kStrayAnswers;) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return -ETIMEDOUT;
    pollfd p{control_, POLLIN, 0};
    const int ready = pollWithin(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return -ETIMEDOUT;
    uint8_t record[helper::kHeaderSize + 16];
    const ssize_t n = sys().recv(control_, record, sizeof record, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      gone_ = true;
      return -EPIPE;
    }
    if (n < 0) continue;
    const auto m = helper::decode(record, static_cast<size_t>(n));
    if (m && m->kind == kind && m->payloadLen == 0 && (kind == helper::kReady || m->tag == tag))
      return resultOf(*m);
    ++stray;
  }
  return -EPROTO;
}

ssize_t HelperProcess::call(uint8_t kind, uint16_t endpoint, uint32_t argument,
                            const uint8_t* payload, size_t len, int passed) {
  std::lock_guard lock(mu_);
  if (gone_) return -EPIPE;
  helper::Message m;
  m.kind = kind;
  m.endpoint = endpoint;
  m.tag = ++tag_;
  m.argument = argument;
  m.payload = payload;
  m.payloadLen = len;
  uint8_t record[helper::kMaxRecord];
  const size_t n = helper::encode(m, record, sizeof record);
  if (n == 0) return -EMSGSIZE;
  iovec iov{record, n};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(int))] = {};
  if (passed >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &passed, sizeof passed);
  }
  if (sys().sendmsg(control_, &msg, MSG_NOSIGNAL) < 0) {
    if (errno == EPIPE || errno == ECONNRESET) gone_ = true;
    return -errno;
  }
  return await(helper::kResult, m.tag);
}

std::vector<std::string> IcmpHelperEndpoint::candidatePaths() {
  if (const char* chosen = std::getenv("NETSONDE_ICMP_HELPER")) {
    if (*chosen == '\0') return {};
    return {chosen};
  }
  std::vector<std::string> paths;
  const std::string folder = ownFolder();
  if (!folder.empty()) {
    paths.push_back(folder + "/" + helper::kExecutableName);
    paths.push_back(folder + "/../libexec/" + helper::kExecutableName);
  }
#ifdef NETSONDE_HELPER_INSTALLED
  paths.push_back(NETSONDE_HELPER_INSTALLED);
#endif
  return paths;
}

HelperLease::HelperLease() {
  std::lock_guard lock(g_helperMutex);
  ++g_leases;
}

HelperLease::~HelperLease() {
  std::shared_ptr<HelperProcess> last;  // ended outside the lock: it waits for the exit
  std::lock_guard lock(g_helperMutex);
  if (--g_leases == 0) last = std::move(g_kept);
}

namespace {

void writeAddress(const IpAddress& a, uint8_t* out) {
  helper::Address6 six;
  std::memcpy(six.bytes, a.bytes, 16);
  six.zone = a.scopeId;
  helper::writeAddress6(six, out);
}

// kBind or kConnect of endpoint `id`; 0 or a positive errno.
int addressCall(HelperProcess& process, uint16_t id, int family, uint8_t kind,
                const IpAddress& address) {
  if (family == AF_INET)
    return static_cast<int>(-process.call(kind, id, address.ipv4(), nullptr, 0));
  uint8_t payload[helper::kAddress6Size];
  writeAddress(address, payload);
  return static_cast<int>(-process.call(kind, id, 0, payload, sizeof payload));
}

// A new endpoint of `family` in `process`: 0 with our end of its data
// channel in *data and its number in *id, or a positive errno.
int openIn(HelperProcess& process, int family, int* data, uint16_t* id) {
  int pair[2];
  if (sys().socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return errno;
  *id = process.newEndpoint();
  const uint32_t kindOfEndpoint = family == AF_INET6 ? AF_INET6 : 0;
  const ssize_t result = process.call(helper::kOpen, *id, kindOfEndpoint, nullptr, 0, pair[1]);
  sys().close(pair[1]);
  if (result != 0) {
    sys().close(pair[0]);
    return result < 0 ? static_cast<int>(-result) : EPROTO;
  }
  *data = pair[0];
  return 0;
}

void helperEnded(const std::weak_ptr<HelperProcess>& ended);

}  // namespace

void HelperProcess::watch(const std::weak_ptr<HelperProcess>& self) {
  pidfd_ = sys().pidfd_open(pid_, 0);
  stop_ = sys().eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (pidfd_ < 0 || stop_ < 0) return;
  // The thread keeps copies: after helperEnded it touches nothing of ours,
  // which may be gone by then.
  const int pidfd = pidfd_, stop = stop_;
  const int started = sys().startThread(&watcher_, [self, pidfd, stop] {
    pollfd fds[2] = {{stop, POLLIN, 0}, {pidfd, POLLIN, 0}};
    for (;;) {
      const int n = sys().poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || fds[0].revents != 0) return;
      if (fds[1].revents != 0) {
        helperEnded(self);
        return;
      }
    }
  });
  if (started != 0) watcher_ = std::thread();
}

namespace {

// Caller holds g_helperMutex. A helper from the first candidate path that
// serves, watched; *err as for runningHelper.
std::shared_ptr<HelperProcess> startHelper(int* err) {
  *err = EACCES;
  for (const std::string& path : IcmpHelperEndpoint::candidatePaths()) {
    if (sys().access(path.c_str(), X_OK) != 0) continue;
    int startError = 0;
    std::shared_ptr<HelperProcess> process = HelperProcess::start(path, &startError);
    if (process) {
      process->watch(process);
      return process;
    }
    if (isResourceShortage(startError) && *err == EACCES) *err = startError;
  }
  return nullptr;
}

// The helper of the process, started if none runs or the one there is gone.
// Without one, *err is EACCES, as for a process without the capability,
// unless a start failed for want of descriptors or memory: that error is
// what the user can mend, so it is kept.
std::shared_ptr<HelperProcess> runningHelper(int* err) {
  std::shared_ptr<HelperProcess> process;
  std::shared_ptr<HelperProcess> old;  // ended outside the lock
  std::lock_guard lock(g_helperMutex);
  process = g_helper.lock();
  if (process && process->gone()) old = std::move(process);
  *err = EACCES;
  if (!process) process = startHelper(err);
  g_helper = process;
  if (g_leases > 0) g_kept = process;
  return process;
}

// Caller holds g_helperMutex. Moves every endpoint of `from` to `to` (when
// there is one), on the same descriptor number, bound and connected as it
// was; each is marked so that the wait under way on it fails.
// The links are put in `held`, for the caller to let go of outside the
// lock: the last hold on a helper ends it, and waits for its watch.
void moveLinks(const std::shared_ptr<HelperProcess>& from, const std::shared_ptr<HelperProcess>& to,
               std::vector<std::shared_ptr<HelperLink>>* held) {
  std::erase_if(g_links, [](const std::weak_ptr<HelperLink>& l) { return l.expired(); });
  for (const std::weak_ptr<HelperLink>& weak : g_links) {
    std::shared_ptr<HelperLink> link = weak.lock();
    if (!link) continue;
    held->push_back(link);
    std::lock_guard lock(link->mu);
    if (link->helper != from) continue;
    link->broken = true;
    int data = -1;
    uint16_t id = 0;
    if (!to || openIn(*to, link->family, &data, &id) != 0) continue;
    // The same number: whoever polls the endpoint goes on polling it.
    const int moved = ::dup3(data, link->data, O_CLOEXEC);
    sys().close(data);
    if (moved < 0) continue;
    link->helper = to;
    link->id = id;
    if (link->bound) addressCall(*to, id, link->family, helper::kBind, *link->bound);
    if (link->peer) addressCall(*to, id, link->family, helper::kConnect, *link->peer);
  }
}

bool hasUsers(const std::shared_ptr<HelperProcess>& process) {
  if (g_leases > 0) return true;
  for (const std::weak_ptr<HelperLink>& weak : g_links) {
    const std::shared_ptr<HelperLink> link = weak.lock();
    if (link && link->helper == process) return true;
  }
  return false;
}

// On the watch's thread: a helper's pidfd is readable, it has ended. One
// that nobody holds any more was ended on purpose, and its owner reaps it.
void helperEnded(const std::weak_ptr<HelperProcess>& ended) {
  std::shared_ptr<HelperProcess> old, fresh;  // let go of outside the lock
  std::vector<std::shared_ptr<HelperLink>> links;
  std::lock_guard lock(g_helperMutex);
  old = ended.lock();
  if (!old) return;
  old->reapEnded();
  fresh = g_helper.lock();
  if (fresh == old || (fresh && fresh->gone())) fresh.reset();
  const bool tooSoon =
      old->replacement && std::chrono::steady_clock::now() - old->startedAt < kShortestServingLife;
  if (!fresh && !tooSoon && hasUsers(old)) {
    int err = 0;
    fresh = startHelper(&err);
    if (fresh) {
      fresh->replacement = true;
      g_helper = fresh;
    }
  }
  // Counted once the restart is decided, so that nobody reads an end as
  // not replaced while its replacement is starting.
  ++g_ended;
  if (fresh) ++g_restarted;
  if (g_leases > 0) g_kept = fresh;
  moveLinks(old, fresh, &links);
}

}  // namespace

HelperEndings helperEndings() {
  // A restart is counted after its end: read in this order, restarted
  // never passes ended.
  HelperEndings e;
  e.restarted = g_restarted.load();
  e.ended = g_ended.load();
  return e;
}

std::unique_ptr<IcmpHelperEndpoint> IcmpHelperEndpoint::open(int* err, int family) {
  if (family != AF_INET && family != AF_INET6) {
    if (err) *err = EAFNOSUPPORT;
    return nullptr;
  }
  // A helper kept from earlier may have ended since: then once more with a
  // new one.
  int startError = EACCES;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::shared_ptr<HelperProcess> process = runningHelper(&startError);
    if (!process) break;
    auto link = std::make_shared<HelperLink>();
    const int failed = openIn(*process, family, &link->data, &link->id);
    if (failed == 0) {
      link->helper = std::move(process);
      link->family = family;
      std::lock_guard lock(g_helperMutex);
      std::erase_if(g_links, [](const std::weak_ptr<HelperLink>& l) { return l.expired(); });
      g_links.push_back(link);
      return std::unique_ptr<IcmpHelperEndpoint>(new IcmpHelperEndpoint(std::move(link)));
    }
    if (!process->gone()) {
      if (err) *err = failed;
      return nullptr;
    }
  }
  if (err) *err = startError;
  return nullptr;
}

// The helper forgets the endpoint when it sees its data channel hang up,
// which the link closes.
IcmpHelperEndpoint::~IcmpHelperEndpoint() = default;

int IcmpHelperEndpoint::family() const { return link_->family; }

int IcmpHelperEndpoint::pollFd() const { return link_->data; }

int IcmpHelperEndpoint::addressCall(uint8_t kind, const IpAddress& address) {
  if (address.family != link_->family) return EAFNOSUPPORT;
  std::lock_guard lock(link_->mu);
  const int result = platform::addressCall(*link_->helper, link_->id, link_->family, kind, address);
  if (result == 0) (kind == helper::kBind ? link_->bound : link_->peer) = address;
  return result;
}

int IcmpHelperEndpoint::bind(const IpAddress& local) { return addressCall(helper::kBind, local); }

int IcmpHelperEndpoint::connect(const IpAddress& peer) {
  return addressCall(helper::kConnect, peer);
}

int IcmpHelperEndpoint::setTtl(int ttl) {
  if (ttl < 1 || ttl > 255) return EINVAL;
  ttl_ = static_cast<uint8_t>(ttl);
  return 0;
}

ssize_t IcmpHelperEndpoint::send(const uint8_t* icmp, size_t len) {
  IpAddress connected;  // all zero: the connected peer
  connected.family = link_->family;
  return echo(icmp, len, connected);
}

ssize_t IcmpHelperEndpoint::sendTo(const uint8_t* icmp, size_t len, const IpAddress& destination) {
  if (destination.family != link_->family) return -EAFNOSUPPORT;
  // 0.0.0.0 and :: are refused by the helper, not taken for the connected
  // peer.
  if (destination.isUnspecified()) return -EACCES;
  return echo(icmp, len, destination);
}

ssize_t IcmpHelperEndpoint::echo(const uint8_t* icmp, size_t len, const IpAddress& destination) {
  const bool ipv6 = link_->family == AF_INET6;
  const uint8_t request = ipv6 ? icmp6::kEchoRequest : icmp::kEchoRequest;
  if (icmp == nullptr || len < icmp::kIcmpHeaderSize) return -EINVAL;
  if (icmp[0] != request || icmp[1] != 0) return -EINVAL;
  const size_t dataLen = len - icmp::kIcmpHeaderSize;
  if (dataLen > helper::kMaxEchoData) return -EMSGSIZE;
  // IPv6: the destination, then the order as for IPv4.
  const size_t skip = ipv6 ? helper::kAddress6Size : 0;
  uint8_t payload[helper::kAddress6Size + helper::kEchoPrefix + helper::kMaxEchoData] = {};
  if (skip > 0) writeAddress(destination, payload);
  uint8_t* order = payload + skip;
  order[0] = ttl_;
  std::memcpy(order + 2, icmp + 4, 4);  // identifier and sequence number
  if (dataLen > 0) std::memcpy(order + helper::kEchoPrefix, icmp + icmp::kIcmpHeaderSize, dataLen);
  const size_t size = skip + helper::kEchoPrefix + dataLen;
  std::lock_guard lock(link_->mu);
  const ssize_t sent =
      ipv6 ? link_->helper->call(helper::kEcho6, link_->id, 0, payload, size)
           : link_->helper->call(helper::kEcho, link_->id, destination.ipv4(), payload, size);
  // A request the new helper took is no longer under way at the old one's end.
  if (sent >= 0) link_->broken = false;
  return sent;
}

ssize_t IcmpHelperEndpoint::recvFrom(uint8_t* buf, size_t len, IpAddress* from) {
  {
    // The answer waited for went with the helper that ended: a failure,
    // not a loss.
    std::lock_guard lock(link_->mu);
    if (link_->broken) {
      link_->broken = false;
      return -EPIPE;
    }
  }
  const int family = link_->family;
  uint8_t record[helper::kMaxRecord + 1];
  // Records that fail the checks are dropped; the next one may be sound.
  for (int i = 0; i < 64; ++i) {
    const ssize_t n = sys().recv(link_->data, record, sizeof record, MSG_DONTWAIT);
    if (n < 0) return -errno;
    if (n == 0) return -EPIPE;
    const auto m = helper::validateDatagram(record, static_cast<size_t>(n));
    if (!m || m->kind != (family == AF_INET6 ? helper::kDatagram6 : helper::kDatagram)) continue;
    const uint8_t* d = m->payload;
    size_t size = m->payloadLen;
    IpAddress source;
    if (m->kind == helper::kDatagram6) {
      const helper::Address6 six = helper::readAddress6(d);
      source = IpAddress::ipv6(six.bytes, six.zone);
      d += helper::kAddress6Size;
      size -= helper::kAddress6Size;
    } else {
      uint32_t v4;
      std::memcpy(&v4, d + 12, 4);
      source = IpAddress(v4);
    }
    const size_t kept = size < len ? size : len;
    if (kept > 0) std::memcpy(buf, d, kept);
    if (from != nullptr) *from = source;
    return static_cast<ssize_t>(kept);
  }
  return -EAGAIN;
}

}  // namespace platform

#include "platform/linux/icmp/icmp_helper_endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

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
    sys().close(control_);
    reap(pid_);
  }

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
};

namespace {

std::mutex g_helperMutex;
std::weak_ptr<HelperProcess> g_helper;
int g_leases = 0;
std::shared_ptr<HelperProcess> g_kept;  // while leases are held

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
  for (const std::string& path : IcmpHelperEndpoint::candidatePaths()) {
    if (process) break;
    if (sys().access(path.c_str(), X_OK) != 0) continue;
    int startError = 0;
    process = HelperProcess::start(path, &startError);
    if (!process && isResourceShortage(startError) && *err == EACCES) *err = startError;
  }
  g_helper = process;
  if (g_leases > 0) g_kept = process;
  return process;
}

}  // namespace

std::unique_ptr<IcmpHelperEndpoint> IcmpHelperEndpoint::open(int* err, int family) {
  if (family != AF_INET && family != AF_INET6) {
    if (err) *err = EAFNOSUPPORT;
    return nullptr;
  }
  const uint32_t kindOfEndpoint = family == AF_INET6 ? AF_INET6 : 0;
  // A helper kept from earlier may have ended since: then once more with a
  // new one.
  int startError = EACCES;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::shared_ptr<HelperProcess> process = runningHelper(&startError);
    if (!process) break;
    int data[2];
    if (sys().socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, data) != 0) {
      if (err) *err = errno;
      return nullptr;
    }
    const uint16_t id = process->newEndpoint();
    const ssize_t result = process->call(helper::kOpen, id, kindOfEndpoint, nullptr, 0, data[1]);
    sys().close(data[1]);
    if (result == 0)
      return std::unique_ptr<IcmpHelperEndpoint>(
          new IcmpHelperEndpoint(std::move(process), id, data[0], family));
    sys().close(data[0]);
    if (!process->gone()) {
      if (err) *err = result < 0 ? static_cast<int>(-result) : EPROTO;
      return nullptr;
    }
  }
  if (err) *err = startError;
  return nullptr;
}

// The helper forgets the endpoint when it sees its data channel hang up.
IcmpHelperEndpoint::~IcmpHelperEndpoint() { sys().close(data_); }

namespace {

void writeAddress(const IpAddress& a, uint8_t* out) {
  helper::Address6 six;
  std::memcpy(six.bytes, a.bytes, 16);
  six.zone = a.scopeId;
  helper::writeAddress6(six, out);
}

}  // namespace

int IcmpHelperEndpoint::addressCall(uint8_t kind, const IpAddress& address) {
  if (address.family != family_) return EAFNOSUPPORT;
  if (family_ == AF_INET)
    return static_cast<int>(-helper_->call(kind, id_, address.ipv4(), nullptr, 0));
  uint8_t payload[helper::kAddress6Size];
  writeAddress(address, payload);
  return static_cast<int>(-helper_->call(kind, id_, 0, payload, sizeof payload));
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
  connected.family = family_;
  return echo(icmp, len, connected);
}

ssize_t IcmpHelperEndpoint::sendTo(const uint8_t* icmp, size_t len, const IpAddress& destination) {
  if (destination.family != family_) return -EAFNOSUPPORT;
  // 0.0.0.0 and :: are refused by the helper, not taken for the connected
  // peer.
  if (destination.isUnspecified()) return -EACCES;
  return echo(icmp, len, destination);
}

ssize_t IcmpHelperEndpoint::echo(const uint8_t* icmp, size_t len, const IpAddress& destination) {
  const uint8_t request = family_ == AF_INET6 ? icmp6::kEchoRequest : icmp::kEchoRequest;
  if (icmp == nullptr || len < icmp::kIcmpHeaderSize) return -EINVAL;
  if (icmp[0] != request || icmp[1] != 0) return -EINVAL;
  const size_t dataLen = len - icmp::kIcmpHeaderSize;
  if (dataLen > helper::kMaxEchoData) return -EMSGSIZE;
  // IPv6: the destination, then the order as for IPv4.
  const size_t skip = family_ == AF_INET6 ? helper::kAddress6Size : 0;
  uint8_t payload[helper::kAddress6Size + helper::kEchoPrefix + helper::kMaxEchoData] = {};
  if (skip > 0) writeAddress(destination, payload);
  uint8_t* order = payload + skip;
  order[0] = ttl_;
  std::memcpy(order + 2, icmp + 4, 4);  // identifier and sequence number
  if (dataLen > 0) std::memcpy(order + helper::kEchoPrefix, icmp + icmp::kIcmpHeaderSize, dataLen);
  const size_t size = skip + helper::kEchoPrefix + dataLen;
  if (family_ == AF_INET6) return helper_->call(helper::kEcho6, id_, 0, payload, size);
  return helper_->call(helper::kEcho, id_, destination.ipv4(), payload, size);
}

ssize_t IcmpHelperEndpoint::recvFrom(uint8_t* buf, size_t len, IpAddress* from) {
  uint8_t record[helper::kMaxRecord + 1];
  // Records that fail the checks are dropped; the next one may be sound.
  for (int i = 0; i < 64; ++i) {
    const ssize_t n = sys().recv(data_, record, sizeof record, MSG_DONTWAIT);
    if (n < 0) return -errno;
    if (n == 0) return -EPIPE;
    const auto m = helper::validateDatagram(record, static_cast<size_t>(n));
    if (!m || m->kind != (family_ == AF_INET6 ? helper::kDatagram6 : helper::kDatagram)) continue;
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

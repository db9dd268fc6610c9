/*
 * Runs the raw ICMP work in a child process and drives it over two socket pairs. The control
 * channel carries one request at a time and its numeric result, while the data channel brings
 * received datagrams and is the descriptor callers poll. Opening walks the candidate paths, spawns
 * a helper and counts it as usable only after its ready record says 0. From then on the object
 * owns the child and both descriptors, and its destructor hangs up before it reaps.
 */
#include "platform/linux/icmp_helper_endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/wire/icmp_helper_protocol.h"
#include "platform/wire/icmp_parse.h"

namespace platform {
namespace {

// A helper that does not answer within this long is taken as broken.
constexpr int kAnswerMs = 5000;
// How long a helper may take to exit once its channels are closed, before it is killed.
constexpr int kExitMs = 2000;

std::string ownFolder() {
  char path[4096];
  // readlink writes no terminator, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string exe(path, static_cast<size_t>(n));
  const auto slash = exe.rfind('/');
  // "/opt/x/bin/app" gives "/opt/x/bin". An executable directly under the root gives an empty
  // string, which the caller treats like an unknown folder.
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

void reap(pid_t pid) {
  // The child has not been waited for yet, so its pid cannot have been reused. A pidfd becomes
  // readable when the process exits, which gives the wait a time limit that waitpid lacks.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    if (poll(&p, 1, kExitMs) <= 0) kill(pid, SIGKILL);
    close(pidfd);
  }
  // Collects the exit status even after a kill, since the child would otherwise stay a zombie. A
  // signal only restarts the wait.
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Waits for the next control record of `kind`; its argument as a result.
// *timedOut tells a helper that did not answer in time from one that
// answered -ETIMEDOUT.
ssize_t awaitAnswer(int control, uint8_t kind, bool* timedOut = nullptr) {
  // Bounds how many stray records or interruptions are tolerated. Each pass polls with the full
  // kAnswerMs again, so skipped records lengthen the total wait.
  for (int skipped = 0; skipped < 16; ++skipped) {
    pollfd p{control, POLLIN, 0};
    const int ready = poll(&p, 1, kAnswerMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && timedOut) *timedOut = true;
    if (ready <= 0) return -ETIMEDOUT;
    uint8_t record[helper::kHeaderSize + 16];
    const ssize_t n = ::recv(control, record, sizeof record, MSG_DONTWAIT);
    // On this channel a length of 0 means the helper's end is closed.
    if (n == 0) return -EPIPE;
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return -errno;
    }
    const auto m = helper::decode(record, static_cast<size_t>(n));
    if (!m || m->kind != kind || m->payloadLen != 0) continue;
    // The unsigned argument carries a signed result, so its bits are copied: 4294967283 becomes
    // -13, which is -EACCES.
    int32_t result;
    std::memcpy(&result, &m->argument, 4);
    return result;
  }
  return -EPROTO;
}

}  // namespace

std::vector<std::string> IcmpHelperEndpoint::candidatePaths() {
  if (const char* chosen = std::getenv("NETSONDE_ICMP_HELPER")) {
    // With an empty list open() tries nothing and reports EACCES.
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

std::unique_ptr<IcmpHelperEndpoint> IcmpHelperEndpoint::open(int* err) {
  for (const std::string& path : candidatePaths()) {
    if (access(path.c_str(), X_OK) != 0) continue;
    // Kept local: a helper that fails to start only moves the search on to the next path.
    int startError = 0;
    if (auto endpoint = start(path, &startError)) return endpoint;
  }
  if (err) *err = EACCES;
  return nullptr;
}

std::unique_ptr<IcmpHelperEndpoint> IcmpHelperEndpoint::start(const std::string& path,
                                                              int* err) {
  int control[2], data[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control) != 0) {
    *err = errno;
    return nullptr;
  }
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, data) != 0) {
    *err = errno;
    close(control[0]);
    close(control[1]);
    return nullptr;
  }
  // Moved out of the way first, so that neither dup2 below overwrites the
  // other's source.
  const int childControl = fcntl(control[1], F_DUPFD_CLOEXEC, 10);
  // Both duplicates are close-on-exec, and so are all four original ends. The dup2 actions in the
  // child clear that flag on their targets, so of these sockets the helper keeps just the two it
  // expects.
  const int childData = fcntl(data[1], F_DUPFD_CLOEXEC, 10);
  close(control[1]);
  close(data[1]);

  pid_t pid = -1;
  // Stands as the error when a duplicate could not be made and nothing was spawned.
  int spawnError = EMFILE;
  if (childControl >= 0 && childData >= 0) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childControl, helper::kControlFd);
    posix_spawn_file_actions_adddup2(&actions, childData, helper::kDataFd);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    char* envp[] = {nullptr};
    spawnError = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
  }
  // The parent must drop its copies of the child's ends. While it held one, a dead helper would
  // never show up as end of file, and waits would run to their timeout.
  if (childControl >= 0) close(childControl);
  if (childData >= 0) close(childData);
  if (spawnError != 0) {
    *err = spawnError;
    close(control[0]);
    close(data[0]);
    return nullptr;
  }

  // Ownership passes here: a return below destroys the endpoint, which closes both channels and
  // reaps the child.
  std::unique_ptr<IcmpHelperEndpoint> endpoint(
      new IcmpHelperEndpoint(pid, control[0], data[0]));
  const ssize_t ready = awaitAnswer(control[0], helper::kReady);
  if (ready != 0) {
    *err = ready < 0 ? static_cast<int>(-ready) : EPROTO;
    return nullptr;
  }
  return endpoint;
}

IcmpHelperEndpoint::~IcmpHelperEndpoint() {
  // Closing comes before reaping so that the helper sees the hang-up and can leave by itself
  // within kExitMs.
  close(control_);
  close(data_);
  reap(pid_);
}

ssize_t IcmpHelperEndpoint::call(uint8_t kind, uint32_t argument, const uint8_t* payload,
                                 size_t len) {
  uint8_t record[helper::kHeaderSize + helper::kMaxEchoMessage];
  const size_t n = helper::encode(kind, argument, payload, len, record, sizeof record);
  // Nothing has been sent yet, so unanswered_ must not change.
  if (n == 0) return -EMSGSIZE;
  // MSG_NOSIGNAL turns a vanished helper into -EPIPE instead of a SIGPIPE that would end this
  // process.
  if (::send(control_, record, n, MSG_NOSIGNAL) < 0) return -errno;
  // The helper answers in order: the answers of calls that gave up waiting
  // for them come before this call's own.
  for (;;) {
    bool timedOut = false;
    const ssize_t result = awaitAnswer(control_, helper::kResult, &timedOut);
    if (timedOut) {
      ++unanswered_;
      return result;
    }
    // If an earlier setTtl timed out, unanswered_ is 1. The next send then reads the late setTtl
    // answer first, lowers the count to 0 and returns the second answer as its own.
    if (unanswered_ == 0) return result;
    --unanswered_;
  }
}

int IcmpHelperEndpoint::bind(uint32_t localAddr) {
  // call() gives 0 or -errno, and the negation makes that the 0 or positive errno this interface
  // promises.
  return static_cast<int>(-call(helper::kBind, localAddr, nullptr, 0));
}

int IcmpHelperEndpoint::connect(uint32_t peerAddr) {
  return static_cast<int>(-call(helper::kConnect, peerAddr, nullptr, 0));
}

int IcmpHelperEndpoint::setTtl(int ttl) {
  if (ttl < 1 || ttl > 255) return EINVAL;
  return static_cast<int>(-call(helper::kSetTtl, static_cast<uint32_t>(ttl), nullptr, 0));
}

ssize_t IcmpHelperEndpoint::send(const uint8_t* icmp, size_t len) {
  return call(helper::kSend, 0, icmp, len);
}

ssize_t IcmpHelperEndpoint::sendTo(const uint8_t* icmp, size_t len, uint32_t destination) {
  return call(helper::kSendTo, destination, icmp, len);
}

ssize_t IcmpHelperEndpoint::recv(uint8_t* buf, size_t len) {
  // The spare byte lets an oversized record show a length above the maximum instead of being cut
  // to one that looks valid.
  uint8_t record[helper::kHeaderSize + icmp::kMaxDatagram + 1];
  // Records that fail the checks are dropped; the next one may be sound.
  for (int i = 0; i < 64; ++i) {
    const ssize_t n = ::recv(data_, record, sizeof record, MSG_DONTWAIT);
    if (n < 0) return -errno;
    if (n == 0) return -EPIPE;
    const auto m = helper::validateDatagram(record, static_cast<size_t>(n));
    if (!m) continue;
    // A record is consumed whole: an 84-byte datagram read into 60 bytes returns 60, and the other
    // 24 are lost.
    const size_t kept = m->payloadLen < len ? m->payloadLen : len;
    std::memcpy(buf, m->payload, kept);
    return static_cast<ssize_t>(kept);
  }
  return -EAGAIN;
}

}  // namespace platform

/*
 * Holds the table of real calls and an atomic pointer to the table in force, which starts at the
 * real one. sys() loads that pointer each time, so a swap by ScopedSystemCalls reaches the next
 * call on every thread. Small wrappers adapt the calls whose C form does not fit their slot.
 */
#include "platform/linux/system_calls.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace platform {
namespace {

// ::fcntl is variadic, so its address does not fit a slot with three fixed parameters.
int realFcntl(int fd, int cmd, int arg) { return ::fcntl(fd, cmd, arg); }

// The C library declares the resource as an enumeration.
int realGetrlimit(int resource, rlimit* out) {
  return ::getrlimit(static_cast<__rlimit_resource_t>(resource), out);
}

// Called by number: the C library's own wrapper came only recently.
int realPidfdOpen(pid_t pid, unsigned flags) {
  // syscall() gives -1 and sets errno on failure, so the narrowed result keeps the convention of
  // the other descriptor calls.
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, flags));
}

// The error is the return value here; errno is not set.
int realStartThread(std::thread* out, std::function<void()> body) {
  try {
    *out = std::thread(std::move(body));
    return 0;
  } catch (const std::system_error& e) {
    // A code of 0 would read as success, so it becomes EAGAIN.
    return e.code().value() != 0 ? e.code().value() : EAGAIN;
  }
}

// Designated initialisers must follow the order of the members in SystemCalls, and a slot left out
// here would be a null pointer.
const SystemCalls kReal = {
    .socket = ::socket,
    .socketpair = ::socketpair,
    .bind = ::bind,
    .connect = ::connect,
    .send = ::send,
    .sendto = ::sendto,
    .recv = ::recv,
    .sendmsg = ::sendmsg,
    .recvmsg = ::recvmsg,
    .setsockopt = ::setsockopt,
    .getsockopt = ::getsockopt,
    .getsockname = ::getsockname,
    .poll = ::poll,
    .close = ::close,
    .eventfd = ::eventfd,
    .read = ::read,
    .write = ::write,
    .fcntl = realFcntl,
    .gethostname = ::gethostname,
    .gethostbyname_r = ::gethostbyname_r,
    .gethostbyaddr_r = ::gethostbyaddr_r,
    .getservbyport_r = ::getservbyport_r,
    .getaddrinfo = ::getaddrinfo,
    .freeaddrinfo = ::freeaddrinfo,
    .getifaddrs = ::getifaddrs,
    .freeifaddrs = ::freeifaddrs,
    .uname = ::uname,
    .getrlimit = realGetrlimit,
    .access = ::access,
    .readlink = ::readlink,
    .posix_spawn = ::posix_spawn,
    .pidfd_open = realPidfdOpen,
    .kill = ::kill,
    .waitpid = ::waitpid,
    .startThread = realStartThread,
    .getrandom = ::getrandom,
};

std::atomic<const SystemCalls*> g_current{&kReal};

}  // namespace

const SystemCalls& realSystemCalls() { return kReal; }

// The acquire pairs with the release in the swaps below, so a thread that sees a new table also
// sees its filled slots.
const SystemCalls& sys() { return *g_current.load(std::memory_order_acquire); }

// The exchange installs the new table and fetches the old one in one step. Scopes nest and must
// end in reverse order: with A and then B in force, B's end restores A, and A's end restores the
// table before it.
ScopedSystemCalls::ScopedSystemCalls(const SystemCalls& calls)
    : previous_(g_current.exchange(&calls, std::memory_order_acq_rel)) {}

ScopedSystemCalls::~ScopedSystemCalls() { g_current.store(previous_, std::memory_order_release); }

}  // namespace platform

// The one door through which platform/linux reaches the operating system.
//
// Rule: code in platform/linux never calls the OS directly; it calls
// sys().<name>(...), whose slots hold the real calls unless a test has put a
// table of its own in place with ScopedSystemCalls. A new system call gets a
// slot here first. The slots keep the C library's signatures and errno
// convention, so a replacement can return EINTR, EAGAIN, a short count or any
// error on demand, and fall back to realSystemCalls() for the rest. This is
// how tests reach the retry and failure branches that a healthy machine
// never takes.
//
// Thread creation is a slot too: a std::thread that cannot be made throws,
// and the layer wants that as an error code like every other failure.
// Left direct: getpid(), which cannot fail; files of /proc read through
// the standard library's streams, where a failure reads as an empty file;
// and posix_spawn's file actions, which only fill memory of the caller's.
#pragma once

#include <ifaddrs.h>
#include <netdb.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/utsname.h>

#include <functional>
#include <thread>

namespace platform {

struct SystemCalls {
  int (*socket)(int domain, int type, int protocol);
  int (*socketpair)(int domain, int type, int protocol, int fds[2]);
  int (*bind)(int fd, const sockaddr* addr, socklen_t len);
  int (*connect)(int fd, const sockaddr* addr, socklen_t len);
  ssize_t (*send)(int fd, const void* buf, size_t len, int flags);
  ssize_t (*sendto)(int fd, const void* buf, size_t len, int flags, const sockaddr* to,
                    socklen_t tolen);
  ssize_t (*recv)(int fd, void* buf, size_t len, int flags);
  ssize_t (*sendmsg)(int fd, const msghdr* msg, int flags);
  ssize_t (*recvmsg)(int fd, msghdr* msg, int flags);
  int (*setsockopt)(int fd, int level, int name, const void* value, socklen_t len);
  int (*getsockopt)(int fd, int level, int name, void* value, socklen_t* len);
  int (*getsockname)(int fd, sockaddr* addr, socklen_t* len);
  int (*poll)(pollfd* fds, nfds_t count, int timeoutMs);
  int (*close)(int fd);
  int (*eventfd)(unsigned initial, int flags);
  ssize_t (*read)(int fd, void* buf, size_t len);
  ssize_t (*write)(int fd, const void* buf, size_t len);
  // fcntl with an int argument, the only form the layer uses.
  int (*fcntl)(int fd, int cmd, int arg);
  int (*gethostname)(char* name, size_t len);
  int (*gethostbyname_r)(const char* name, hostent* out, char* buf, size_t len, hostent** result,
                         int* herr);
  int (*gethostbyaddr_r)(const void* addr, socklen_t len, int type, hostent* out, char* buf,
                         size_t buflen, hostent** result, int* herr);
  int (*getservbyport_r)(int port, const char* proto, servent* out, char* buf, size_t len,
                         servent** result);
  int (*getaddrinfo)(const char* node, const char* service, const addrinfo* hints,
                     addrinfo** result);
  void (*freeaddrinfo)(addrinfo* list);
  int (*getifaddrs)(ifaddrs** list);
  void (*freeifaddrs)(ifaddrs* list);
  int (*uname)(utsname* out);
  int (*getrlimit)(int resource, rlimit* out);
  int (*access)(const char* path, int mode);
  ssize_t (*readlink)(const char* path, char* buf, size_t len);
  // The ICMP helper's process: started, watched through a pidfd, ended.
  int (*posix_spawn)(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                     const posix_spawnattr_t* attr, char* const argv[], char* const envp[]);
  int (*pidfd_open)(pid_t pid, unsigned flags);
  int (*kill)(pid_t pid, int signal);
  pid_t (*waitpid)(pid_t pid, int* status, int options);
  // Starts `body` on a new thread in *out; 0, or the errno of the failure
  // (EAGAIN when the system has no thread to give).
  int (*startThread)(std::thread* out, std::function<void()> body);
  // The identifiers of raw ICMP endpoints come from the kernel's generator.
  ssize_t (*getrandom)(void* buf, size_t len, unsigned flags);
};

// The real calls.
const SystemCalls& realSystemCalls();

// The table in force. Reading it is lock-free; the layer's threads may call
// through it at any time.
const SystemCalls& sys();

// Puts `calls` in force for its lifetime and the previous table back after.
// `calls` must outlive every call that may still run through it: a test
// keeps its table for the whole test and ends the threads it started first.
class ScopedSystemCalls {
 public:
  explicit ScopedSystemCalls(const SystemCalls& calls);
  ~ScopedSystemCalls();
  ScopedSystemCalls(const ScopedSystemCalls&) = delete;
  ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;

 private:
  const SystemCalls* previous_;
};

}  // namespace platform

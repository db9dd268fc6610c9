#include "platform/helper/allow_list.h"

#include <linux/netlink.h>
#include <seccomp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace platform::helper {
namespace {

// The socket type without SOCK_CLOEXEC and SOCK_NONBLOCK.
constexpr scmp_datum_t kTypeMask = 0xF;

int allowSockets(scmp_filter_ctx ctx) {
  // Address checks: UDP of either family.
  for (const scmp_datum_t family :
       {static_cast<scmp_datum_t>(AF_INET), static_cast<scmp_datum_t>(AF_INET6)}) {
    const int rc =
        seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(socket), 2, SCMP_A0(SCMP_CMP_EQ, family),
                         SCMP_A1(SCMP_CMP_MASKED_EQ, kTypeMask, SOCK_DGRAM));
    if (rc != 0) return rc;
  }
  // The interface list: a routing netlink socket.
  return seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(socket), 2,
                          SCMP_A0(SCMP_CMP_EQ, AF_NETLINK), SCMP_A2(SCMP_CMP_EQ, NETLINK_ROUTE));
}

}  // namespace

int installAllowList() {
  scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (ctx == nullptr) return -ENOMEM;
  const int allowed[] = {
      // channels and sockets
      SCMP_SYS(recvmsg),
      SCMP_SYS(recvfrom),
      SCMP_SYS(sendmsg),
      SCMP_SYS(sendto),
      SCMP_SYS(poll),
      SCMP_SYS(ppoll),
      SCMP_SYS(close),
      // No setsockopt: every option is set before the list goes on (an
      // echo's time to live travels with it), so none can be changed after,
      // not even the raw socket's filters or IP_HDRINCL.
      SCMP_SYS(getsockopt),
      SCMP_SYS(getpeername),
      SCMP_SYS(getsockname),
      SCMP_SYS(bind),
      SCMP_SYS(connect),
      SCMP_SYS(fstat),
      SCMP_SYS(newfstatat),
      SCMP_SYS(statx),
      // each request's nonce
      SCMP_SYS(getrandom),
      // the clock, where the vDSO does not answer
      SCMP_SYS(clock_gettime),
      SCMP_SYS(gettimeofday),
      // memory
      SCMP_SYS(brk),
      SCMP_SYS(mmap),
      SCMP_SYS(munmap),
      SCMP_SYS(mremap),
      SCMP_SYS(madvise),
      // signals' return and restarted calls, the end
      SCMP_SYS(rt_sigreturn),
      SCMP_SYS(restart_syscall),
      SCMP_SYS(exit),
      SCMP_SYS(exit_group),
  };
  int rc = 0;
  for (int call : allowed) {
    rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0);
    if (rc != 0) break;
  }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(NETSONDE_SANITIZED)
  // A sanitizer's runtime locks, yields, and opens and writes its report.
  for (int call :
       {SCMP_SYS(futex), SCMP_SYS(sched_yield), SCMP_SYS(write), SCMP_SYS(getpid), SCMP_SYS(gettid),
        SCMP_SYS(openat), SCMP_SYS(readlink), SCMP_SYS(mprotect), SCMP_SYS(sigaltstack)}) {
    if (rc != 0) break;
    rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0);
  }
#endif
  if (rc == 0) rc = allowSockets(ctx);
  if (rc == 0) rc = seccomp_load(ctx);
  seccomp_release(ctx);
  return rc;
}

void endServing(int status) {
  for (;;) syscall(SYS_exit_group, status);
}

}  // namespace platform::helper

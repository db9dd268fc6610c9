// netsonde-icmp-helper: does the raw ICMP work for Netsonde where the GUI may
// open neither a raw nor an unprivileged ICMP socket. Installed with the file
// capability cap_net_raw+ep, so any user may start it: it opens its one raw
// socket, gives up every capability, and from then on sends only echo
// requests it builds itself, to unicast destinations, at a bounded rate, and
// passes back only the answers to them (dispatcher.h, echo_book.h). The channel format and
// the limits are in platform/wire/icmp_helper_protocol.h.
//
// Excess requests fail at once with -EAGAIN (the layer shows WSAEWOULDBLOCK)
// and are not sent: waiting would hold up the caller's answer, and a queue
// of waiting requests is one more thing a flood could fill.
// The C library's socket headers first: the kernel's would hide some of
// their IPv6 types.
// clang-format off
#include <netinet/in.h>
// clang-format on
#include <linux/capability.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/helper/allow_list.h"
#include "platform/helper/channels.h"
#include "platform/helper/dispatcher.h"
#include "platform/helper/identity.h"
#include "platform/helper/reply_filter.h"
#include "platform/helper/user_limit.h"
#include "platform/wire/icmp_helper_protocol.h"

namespace {

using namespace platform;

// Leaves exactly `keep` (a CAP_* number, or -1 for none) in the permitted
// and effective sets; inheritable and ambient sets end up empty.
bool keepOnlyCapability(int keep) {
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  header.pid = 0;
  __user_cap_data_struct data[2] = {};
  if (keep >= 0) {
    const uint32_t bit = 1u << (keep % 32);
    data[keep / 32].permitted = bit;
    data[keep / 32].effective = bit;
  }
  if (syscall(SYS_capset, &header, data) != 0) return false;
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  return true;
}

// Ends the helper before it serves, telling the GUI why.
[[noreturn]] void refuseToServe(int32_t result) {
  helper::Message ready;
  ready.kind = helper::kReady;
  std::memcpy(&ready.argument, &result, 4);
  helper::sendMessage(helper::kControlFd, ready);
  helper::endServing(1);
}

// A helper beyond the limit of its real user's; root may open raw sockets
// itself and is not held to it.
bool overUserLimit() {
  const uid_t uid = getuid();
  if (uid == 0) return false;
  const std::string name = helper::ownProcessName("/proc");
  const auto live = helper::liveProcessesOf("/proc", uid, name);
  // Not even itself seen, or started under a name its kin do not bear:
  // nothing tells how many serve.
  return name != helper::installedProcessName() || !live || *live == 0 ||
         *live > helper::kMaxHelpersPerUser;
}

// Every descriptor the helper may come to hold, whatever the soft limit its
// user left it.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main() {
  // At once: nothing but CAP_NET_RAW, never regained through exec.
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  if (!keepOnlyCapability(CAP_NET_RAW)) return 2;
  syscall(SYS_close_range, helper::kControlFd + 1, ~0u, 0);
  helper::ControlChannel control;
  if (!helper::readControlChannel(helper::kControlFd, &control)) return 2;
  raiseDescriptorLimit();
  if (overUserLimit()) {
    keepOnlyCapability(-1);
    refuseToServe(-ENOBUFS);
  }

  const int raw = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
  const int openError = errno;
  // Without IPv6 on the host the helper serves IPv4 alone.
  const int raw6 = socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMPV6);
  // The open sockets are all we need the capability for.
  if (!keepOnlyCapability(-1)) return 2;
  if (raw < 0) refuseToServe(-openError);
  helper::Identity identity;
  if (const int err = helper::drawIdentity(&identity); err != 0) refuseToServe(err);
  // Let the kernel drop what we would not hand on anyway: other types, and
  // echo replies under identifiers not ours.
  icmp_filter filter{};
  filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_TIME_EXCEEDED));
  if (setsockopt(raw, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0) refuseToServe(-errno);
#ifndef NETSONDE_HELPER_UNFILTERED_FOR_BENCH
  if (const int err = helper::attachReplyFilter(raw, identity.identifier, false); err != 0)
    refuseToServe(err);
#endif

  if (raw6 >= 0) {
    icmp6_filter filter6;
    ICMP6_FILTER_SETBLOCKALL(&filter6);
    ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &filter6);
    ICMP6_FILTER_SETPASS(ICMP6_DST_UNREACH, &filter6);
    ICMP6_FILTER_SETPASS(ICMP6_TIME_EXCEEDED, &filter6);
    const int on = 1;
    if (setsockopt(raw6, IPPROTO_ICMPV6, ICMP6_FILTER, &filter6, sizeof filter6) != 0 ||
        setsockopt(raw6, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on) != 0)
      refuseToServe(-errno);
#ifndef NETSONDE_HELPER_UNFILTERED_FOR_BENCH
    if (const int err = helper::attachReplyFilter(raw6, identity.identifier, true); err != 0)
      refuseToServe(err);
#endif
  }

  helper::Dispatcher h({helper::kControlFd, raw, raw6}, identity, control);
  // From here on, only the calls of serving; a failure to say so is a
  // reason not to serve at all.
  if (const int err = helper::installAllowList(); err != 0) refuseToServe(err < 0 ? err : -err);
  helper::Message ready;
  ready.kind = helper::kReady;
  helper::sendMessage(helper::kControlFd, ready);

  std::vector<pollfd> fds;
  for (;;) {
    h.pollSet(fds);
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      helper::endServing(1);
    }
    // The GUI's end closed: nobody is left to answer.
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) helper::endServing(0);
    if ((fds[0].revents & POLLIN) && !h.serveRequest()) helper::endServing(0);
    if (fds[1].revents & POLLIN) h.relayDatagrams();
    if (fds[2].revents & POLLIN) h.relayMessages6();
    h.serveChannels(fds);
  }
}

/*
 * Tells by socket options and inodes which descriptors may serve as channels. readControlChannel
 * records the inodes of both ends of the control connection, and isDataChannel compares each
 * candidate with them. The peer's inode comes from a netlink query to the kernel's socket
 * diagnostics.
 */
#include "platform/helper/channels.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace platform::helper {
namespace {

// The -1 of a failed query equals no value isConnectedSeqpacket accepts, so the descriptor is then
// turned down.
int intOption(int fd, int name) {
  int value = -1;
  socklen_t len = sizeof value;
  if (getsockopt(fd, SOL_SOCKET, name, &value, &len) != 0) return -1;
  return value;
}

}  // namespace

ino_t socketInode(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return 0;
  return st.st_ino;
}

bool isConnectedSeqpacket(int fd) {
  if (socketInode(fd) == 0) return false;
  if (intOption(fd, SO_DOMAIN) != AF_UNIX || intOption(fd, SO_TYPE) != SOCK_SEQPACKET) return false;
  if (intOption(fd, SO_ACCEPTCONN) != 0) return false;
  sockaddr_un peer{};
  socklen_t len = sizeof peer;
  // The name itself is not used: the call fails on a socket without a peer, which is the test.
  return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

bool readControlChannel(int fd, ControlChannel* out) {
  if (!isConnectedSeqpacket(fd)) return false;
  out->own = socketInode(fd);
  out->peer = unixPeerInode(out->own);
  return true;
}

bool isDataChannel(int fd, const ControlChannel& control) {
  if (!isConnectedSeqpacket(fd)) return false;
  const ino_t ino = socketInode(fd);
  return ino != control.own && ino != control.peer;
}

int openSocketDiagnostics() {
  return socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
}

ino_t unixPeerInode(ino_t own) {
  const int nl = openSocketDiagnostics();
  if (nl < 0) return 0;
  const ino_t peer = unixPeerInode(nl, own);
  close(nl);
  return peer;
}

ino_t unixPeerInode(int nl, ino_t own) {
  if (nl < 0) return 0;
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // Without NLM_F_DUMP the kernel looks up just the socket named by udiag_ino, which is why a
  // single recv is enough below.
  ask.header.nlmsg_flags = NLM_F_REQUEST;
  ask.request.sdiag_family = AF_UNIX;
  ask.request.udiag_states = ~0u;
  ask.request.udiag_ino = static_cast<__u32>(own);
  ask.request.udiag_show = UDIAG_SHOW_PEER;
  ask.request.udiag_cookie[0] = ask.request.udiag_cookie[1] = ~0u;  // no cookie
  ino_t peer = 0;
  alignas(nlmsghdr) uint8_t answer[8192];
  if (send(nl, &ask, sizeof ask, 0) == static_cast<ssize_t>(sizeof ask)) {
    const ssize_t n = recv(nl, answer, sizeof answer, 0);
    auto* h = reinterpret_cast<nlmsghdr*>(answer);
    size_t left = n > 0 ? static_cast<size_t>(n) : 0;
    // An error answer has another message type, so it fails here and leaves peer at 0.
    if (NLMSG_OK(h, left) && h->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
        h->nlmsg_len >= NLMSG_LENGTH(sizeof(unix_diag_msg))) {
      const auto* msg = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
      // The request holds 32 bits of the inode. For an `own` of 0x100000005 it asks for 5, and the
      // answer's 5 does not match here, so the result is 0 and not another socket's peer.
      if (msg->udiag_ino == own) {
        auto* a = reinterpret_cast<rtattr*>(reinterpret_cast<uint8_t*>(NLMSG_DATA(h)) +
                                            NLMSG_ALIGN(sizeof(unix_diag_msg)));
        // What follows the two fixed headers of 16 bytes each: a message of 40 bytes leaves 8, one
        // attribute with a 4-byte inode.
        int attributes = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof(unix_diag_msg)));
        for (; RTA_OK(a, attributes); a = RTA_NEXT(a, attributes)) {
          if (a->rta_type != UNIX_DIAG_PEER || RTA_PAYLOAD(a) < 4) continue;
          uint32_t value;
          std::memcpy(&value, RTA_DATA(a), 4);
          peer = value;
        }
      }
    }
  }
  return peer;
}

}  // namespace platform::helper

// What the helper accepts as a channel. Descriptor 3 and every data channel
// must be a connected AF_UNIX SOCK_SEQPACKET socket: not a listening one,
// not one whose records could come from anybody, and, for a data channel,
// neither the control channel itself nor its peer (which would keep the
// helper alive after its client has gone, since the control channel would
// then never hang up).
#pragma once

#include <sys/types.h>

namespace platform::helper {

// Socket inodes: the control channel's own and its peer's (0: unknown).
struct ControlChannel {
  ino_t own = 0;
  ino_t peer = 0;
};

bool isConnectedSeqpacket(int fd);

// The control channel on `fd`, checked; false if it is no such channel.
bool readControlChannel(int fd, ControlChannel* out);

bool isDataChannel(int fd, const ControlChannel& control);

// The inode of the socket connected to the AF_UNIX socket of inode `own`,
// asked of the kernel's socket diagnostics; 0 if it cannot tell.
ino_t unixPeerInode(ino_t own);
// The same through `diag`, a NETLINK_SOCK_DIAG socket opened beforehand
// (openSocketDiagnostics), for a process that may make no more sockets.
ino_t unixPeerInode(int diag, ino_t own);
int openSocketDiagnostics();

// The inode of the socket on `fd`; 0 if it is none.
ino_t socketInode(int fd);

}  // namespace platform::helper

// netsonde-icmp-helper: does the raw ICMP work for Netsonde where the GUI may
// open neither a raw nor an unprivileged ICMP socket. Installed with the file
// capability cap_net_raw+ep. It opens its one raw socket, then gives up every
// capability, and from then on only relays: echo requests out, echo replies
// and the reports about echo requests in. The channel format is in
// platform/icmp_helper_protocol.h.
#include <linux/capability.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/wire/icmp_helper_protocol.h"
#include "platform/wire/icmp_parse.h"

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

bool isSocket(int fd) {
  struct stat st{};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

void sendMessage(int fd, uint8_t kind, int32_t argument, const uint8_t* payload = nullptr,
                 size_t len = 0) {
  uint8_t record[helper::kHeaderSize + icmp::kMaxDatagram];
  uint32_t arg;
  std::memcpy(&arg, &argument, 4);
  const size_t n = helper::encode(kind, arg, payload, len, record, sizeof record);
  if (n > 0) ::send(fd, record, n, MSG_NOSIGNAL | MSG_DONTWAIT);
}

sockaddr_in inetAddress(uint32_t networkOrder) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = networkOrder;
  return sa;
}

int32_t perform(int raw, const helper::Message& m) {
  sockaddr_in sa = inetAddress(m.argument);
  const auto* addr = reinterpret_cast<const sockaddr*>(&sa);
  ssize_t r = -1;
  switch (m.kind) {
    case helper::kBind:
      r = ::bind(raw, addr, sizeof sa);
      break;
    case helper::kConnect:
      r = ::connect(raw, addr, sizeof sa);
      break;
    case helper::kSetTtl: {
      const int ttl = static_cast<int>(m.argument);
      r = setsockopt(raw, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
      break;
    }
    case helper::kSend:
      r = ::send(raw, m.payload, m.payloadLen, MSG_DONTWAIT | MSG_NOSIGNAL);
      break;
    case helper::kSendTo:
      r = ::sendto(raw, m.payload, m.payloadLen, MSG_DONTWAIT | MSG_NOSIGNAL, addr, sizeof sa);
      break;
    default:
      return -EINVAL;
  }
  return r < 0 ? -errno : static_cast<int32_t>(r);
}

// One request from the GUI; false when the GUI has gone away.
bool serveRequest(int control, int raw) {
  uint8_t record[helper::kHeaderSize + helper::kMaxEchoMessage + 1];
  const ssize_t n = ::recv(control, record, sizeof record, MSG_DONTWAIT);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  const auto request = helper::validateRequest(record, static_cast<size_t>(n));
  const int32_t result = request ? perform(raw, *request) : -EINVAL;
  sendMessage(control, helper::kResult, result);
  return true;
}

// Relays what waits on the raw socket; false when the GUI has gone away.
bool relayDatagrams(int data, int raw) {
  uint8_t datagram[icmp::kMaxDatagram];
  for (int i = 0; i < 64; ++i) {
    const ssize_t n = ::recv(raw, datagram, sizeof datagram, MSG_DONTWAIT);
    if (n < 0) return true;
    if (!icmp::isForwardable(datagram, static_cast<size_t>(n))) continue;
    uint8_t record[helper::kHeaderSize + icmp::kMaxDatagram];
    const size_t len = helper::encode(helper::kDatagram, 0, datagram, static_cast<size_t>(n),
                                      record, sizeof record);
    if (::send(data, record, len, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EPIPE)
      return false;
  }
  return true;
}

}  // namespace

int main() {
  // At once: nothing but CAP_NET_RAW, never regained through exec.
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  if (!keepOnlyCapability(CAP_NET_RAW)) return 2;
  syscall(SYS_close_range, helper::kDataFd + 1, ~0u, 0);
  if (!isSocket(helper::kControlFd) || !isSocket(helper::kDataFd)) return 2;

  const int raw = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
  const int openError = errno;
  // The open socket is all we need the capability for.
  if (!keepOnlyCapability(-1)) return 2;
  if (raw < 0) {
    sendMessage(helper::kControlFd, helper::kReady, -openError);
    return 1;
  }
  // Let the kernel drop what we would not forward anyway.
  icmp_filter filter{};
  filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_TIME_EXCEEDED));
  setsockopt(raw, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
  sendMessage(helper::kControlFd, helper::kReady, 0);

  pollfd fds[3] = {{helper::kControlFd, POLLIN, 0}, {helper::kDataFd, 0, 0}, {raw, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (fds[1].revents & (POLLHUP | POLLERR)) return 0;
    if (fds[0].revents & POLLIN) {
      if (!serveRequest(helper::kControlFd, raw)) return 0;
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
      return 0;
    }
    if (fds[2].revents & POLLIN && !relayDatagrams(helper::kDataFd, raw)) return 0;
  }
}

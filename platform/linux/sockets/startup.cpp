#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/linux/sockets/sockets.h"
#include "platform/linux/system_calls.h"
#include "platform/linux/wsa_error.h"

namespace platform {

namespace {
// The layer offers the 1.1 calling contract and nothing beyond it, so 1.1
// is both the version in use and the highest one.
constexpr uint16_t kOfferedVersion = 0x0101;
constexpr uint16_t kHighestVersion = 0x0101;
constexpr uint16_t kLargestUdpPayload = 65507;  // 65535 - 20 (IP) - 8 (UDP)
}  // namespace

WSADATA describeSystem() {
  WSADATA d{};
  d.wVersion = kOfferedVersion;
  d.wHighVersion = kHighestVersion;
  utsname u{};
  if (sys().uname(&u) == 0) {
    std::snprintf(d.szDescription, sizeof d.szDescription, "Netsonde POSIX sockets, %s %s",
                  u.sysname, u.release);
  } else {
    std::snprintf(d.szDescription, sizeof d.szDescription, "Netsonde POSIX sockets");
  }
  std::snprintf(d.szSystemStatus, sizeof d.szSystemStatus, "Running");
  // Every socket is a file descriptor, so the soft limit on open files is
  // the limit on sockets; the field has 16 bits.
  rlimit lim{};
  rlim_t files = 0;
  if (sys().getrlimit(RLIMIT_NOFILE, &lim) == 0) files = lim.rlim_cur;
  d.iMaxSockets = static_cast<uint16_t>(std::min<rlim_t>(files, 0xFFFF));
  d.iMaxUdpDg = kLargestUdpPayload;
  d.lpVendorInfo = 0;
  return d;
}

int32_t LinuxSockets::WSAStartup(uint16_t version, WSADATA* data) {
  const unsigned major = version & 0xFF;
  const unsigned minor = version >> 8;
  if (major < 1 || (major == 1 && minor < 1)) {
    setLastWsaError(wsa::VERNOTSUPPORTED_);
    return wsa::VERNOTSUPPORTED_;
  }
  if (data == nullptr) return wsa::EFAULT_;
  *data = describeSystem();
  ++started_;
  setLastWsaError(0);
  return 0;
}

int32_t LinuxSockets::WSACleanup() {
  if (started_ == 0) {
    setLastWsaError(wsa::NOTINITIALISED_);
    return SOCKET_ERROR;
  }
  --started_;
  return 0;
}

int32_t LinuxSockets::WSAGetLastError() { return lastWsaError(); }
void LinuxSockets::WSASetLastError(int32_t error) { setLastWsaError(error); }

int32_t LinuxSockets::gethostname(char* name, int32_t namelen) {
  if (name == nullptr || namelen <= 0) {
    setLastWsaError(wsa::EFAULT_);
    return SOCKET_ERROR;
  }
  char full[256] = {};
  if (sys().gethostname(full, sizeof full - 1) != 0) return failFromErrno();
  if (std::strlen(full) + 1 > static_cast<size_t>(namelen)) {
    setLastWsaError(wsa::EFAULT_);
    return SOCKET_ERROR;
  }
  std::strcpy(name, full);
  return 0;
}

}  // namespace platform

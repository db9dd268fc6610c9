// The echo service's handles: each one an endpoint of its family with an
// echo identifier of its own. Its echoes are in icmp_service_echo.cpp.
#include "platform/linux/icmp/icmp_service.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/linux/icmp/icmp_service_handle.h"
#include "platform/linux/wsa_error.h"

namespace platform {

namespace {

uint16_t nextIdentifier() {
  // Distinct per handle within the process, and unlikely to meet another
  // process's identifiers.
  static std::atomic<uint16_t> next{
      static_cast<uint16_t>(static_cast<uint32_t>(::getpid()) * 2654435761u >> 16)};
  return next.fetch_add(1);
}

}  // namespace

HANDLE LinuxIcmp::IcmpCreateFile() { return create(AF_INET); }

HANDLE LinuxIcmp::Icmp6CreateFile() { return create(AF_INET6); }

std::shared_ptr<LinuxIcmp::Handle> LinuxIcmp::find(HANDLE icmp, int family) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(icmp);
  if (it == handles_.end() || it->second->endpoint->family() != family) return nullptr;
  return it->second;
}

HANDLE LinuxIcmp::create(int family) {
  int err = 0;
  // A handle sends and waits on its own endpoint: kept apart, it hears no
  // page's answers, and no page's raw socket hears its own.
  auto endpoint = openIcmpEndpoint(family, &err, true);
  if (!endpoint) {
    setLastWsaError(wsaFromErrno(err == 0 ? EACCES : err));
    return kInvalidIcmpHandle;
  }
  auto h = std::make_shared<Handle>();
  h->endpoint = std::move(endpoint);
  h->identifier = nextIdentifier();
  std::lock_guard lock(mutex_);
  const HANDLE handle = next_++;
  handles_[handle] = std::move(h);
  return handle;
}

int32_t LinuxIcmp::IcmpCloseHandle(HANDLE icmp) {
  std::lock_guard lock(mutex_);
  if (handles_.erase(icmp) == 0) {
    setLastWsaError(static_cast<int32_t>(kInvalidParameter));
    return 0;
  }
  return 1;
}

}  // namespace platform

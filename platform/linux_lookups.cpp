// Placeholder for the asynchronous lookups; the message queue is real.
#include "platform/linux_lookups.h"

#include "platform/wsa_error.h"

namespace platform {

LinuxLookups::LinuxLookups() = default;
LinuxLookups::~LinuxLookups() = default;

// Like the two lookups below, refuses at once: task handle 0, with ENOBUFS_ as the last error. The
// buffer is not written and no completion is posted, so a caller must not wait for one.
HANDLE LinuxLookups::WSAAsyncGetHostByName(HWND, uint32_t, const char*, char*, int32_t) {
  setLastWsaError(wsa::ENOBUFS_);
  return 0;
}
HANDLE LinuxLookups::WSAAsyncGetHostByAddr(HWND, uint32_t, const char*, int32_t, int32_t, char*,
                                           int32_t) {
  setLastWsaError(wsa::ENOBUFS_);
  return 0;
}
HANDLE LinuxLookups::WSAAsyncGetServByPort(HWND, uint32_t, int32_t, const char*, char*,
                                           int32_t) {
  setLastWsaError(wsa::ENOBUFS_);
  return 0;
}
// Any handle gets 0, since no lookup is ever started that could be pending.
int32_t LinuxLookups::WSACancelAsyncRequest(HANDLE) { return 0; }
uint32_t LinuxLookups::RegisterWindowMessageA(const char* name) {
  // A null name is registered as the empty string, so the queue never receives a null pointer.
  return queue_.registerName(name ? name : "");
}
int32_t LinuxLookups::PeekMessageA(MSG* msg, HWND hwnd, uint32_t lo, uint32_t hi,
                                   uint32_t remove) {
  // Only the PM_REMOVE_ bit counts; other bits in `remove` are ignored.
  return queue_.peek(msg, hwnd, lo, hi, (remove & PM_REMOVE_) != 0) ? 1 : 0;
}
void LinuxLookups::setPostNotifier(std::function<void()> notifier) {
  queue_.setNotifier(std::move(notifier));
}

}  // namespace platform

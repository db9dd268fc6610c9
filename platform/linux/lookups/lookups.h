#pragma once

#include <memory>

#include "platform/lookup_api.h"

namespace platform {

// Host lookups run on a small pool of worker threads and post their
// completion to the window's queue; the reply area is written on the thread
// that takes the completion off the queue. The post notifier is called with
// the layer's request lock held: it must only wake the UI thread, never call
// back into the layer. Once setPostNotifier() returns, the previous notifier
// is no longer running and is never called again.
class LinuxLookups : public LookupApi {
 public:
  LinuxLookups();
  ~LinuxLookups() override;

  HANDLE WSAAsyncGetHostByName(HWND hwnd, uint32_t msg, const char* name, char* buf,
                               int32_t buflen) override;
  HANDLE WSAAsyncGetHostByAddr(HWND hwnd, uint32_t msg, const char* addr, int32_t len, int32_t type,
                               char* buf, int32_t buflen) override;
  HANDLE WSAAsyncGetServByPort(HWND hwnd, uint32_t msg, int32_t port, const char* proto, char* buf,
                               int32_t buflen) override;
  HANDLE WSAAsyncGetAddrInfo(HWND hwnd, uint32_t msg, const char* name, char* buf,
                             int32_t buflen) override;
  HANDLE WSAAsyncGetTxt(HWND hwnd, uint32_t msg, const char* name, char* buf,
                        int32_t buflen) override;
  int32_t WSACancelAsyncRequest(HANDLE task) override;
  uint32_t RegisterWindowMessageA(const char* name) override;
  int32_t PeekMessageA(MSG* msg, HWND hwnd, uint32_t filterMin, uint32_t filterMax,
                       uint32_t removeMsg) override;
  void setPostNotifier(std::function<void()> notifier) override;

  // Requests started and neither completed nor cancelled (for tests).
  size_t outstanding() const;

  struct Core;  // shared with the workers, which may outlive this object

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace platform

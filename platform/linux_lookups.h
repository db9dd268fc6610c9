/*
 * Declares the Linux form of LookupApi around one message queue. Registering message names,
 * peeking and the post notifier all act on that queue and need no lookup to have started.
 * WSAAsyncGetAddrInfo is not overridden, so the base class answers it with 0.
 */
#pragma once

#include "platform/lookup_api.h"
#include "platform/message_queue.h"

namespace platform {

class LinuxLookups : public LookupApi {
 public:
  LinuxLookups();
  ~LinuxLookups() override;

  HANDLE WSAAsyncGetHostByName(HWND hwnd, uint32_t msg, const char* name, char* buf,
                               int32_t buflen) override;
  HANDLE WSAAsyncGetHostByAddr(HWND hwnd, uint32_t msg, const char* addr, int32_t len,
                               int32_t type, char* buf, int32_t buflen) override;
  HANDLE WSAAsyncGetServByPort(HWND hwnd, uint32_t msg, int32_t port, const char* proto,
                               char* buf, int32_t buflen) override;
  int32_t WSACancelAsyncRequest(HANDLE task) override;
  uint32_t RegisterWindowMessageA(const char* name) override;
  int32_t PeekMessageA(MSG* msg, HWND hwnd, uint32_t filterMin, uint32_t filterMax,
                       uint32_t removeMsg) override;
  void setPostNotifier(std::function<void()> notifier) override;

 private:
  // Held by value, so messages and notifier belong to this object and end with it.
  MessageQueue queue_;
};

}  // namespace platform

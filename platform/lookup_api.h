#pragma once

#include <functional>

#include "platform/types.h"

namespace platform {

// Asynchronous lookups and the main window's message queue. A lookup posts
// its completion message to the queue; the reply area is filled on the
// thread that takes that message off the queue, so no other thread ever
// writes memory that the caller reads.
class LookupApi {
 public:
  virtual ~LookupApi() = default;

  virtual HANDLE WSAAsyncGetHostByName(HWND hwnd, uint32_t msg, const char* name, char* buf,
                                       int32_t buflen) = 0;
  virtual HANDLE WSAAsyncGetHostByAddr(HWND hwnd, uint32_t msg, const char* addr, int32_t len,
                                       int32_t type, char* buf, int32_t buflen) = 0;
  virtual HANDLE WSAAsyncGetServByPort(HWND hwnd, uint32_t msg, int32_t port, const char* proto,
                                       char* buf, int32_t buflen) = 0;
  // Every address of a name or address text, either family, in the
  // resolver's order, as getaddrinfo finds them: the area gets an
  // AddrInfoRecord. Completes like the other lookups; 0 when refused, and
  // always 0 on a layer without it.
  virtual HANDLE WSAAsyncGetAddrInfo(HWND hwnd, uint32_t msg, const char* name, char* buf,
                                     int32_t buflen) {
    (void)hwnd, (void)msg, (void)name, (void)buf, (void)buflen;
    return 0;
  }
  // The TXT records of a DNS name, as the system resolver answers them:
  // each record's strings joined, NUL-terminated, one after the other, and
  // an empty string after the last. A record holding a NUL byte is left
  // out. Completes like the other lookups; 0 when refused, and always 0 on
  // a layer without it.
  virtual HANDLE WSAAsyncGetTxt(HWND hwnd, uint32_t msg, const char* name, char* buf,
                                int32_t buflen) {
    (void)hwnd, (void)msg, (void)name, (void)buf, (void)buflen;
    return 0;
  }
  // A cancelled request never posts its completion and never writes its area.
  virtual int32_t WSACancelAsyncRequest(HANDLE task) = 0;

  virtual uint32_t RegisterWindowMessageA(const char* name) = 0;
  virtual int32_t PeekMessageA(MSG* msg, HWND hwnd, uint32_t filterMin, uint32_t filterMax,
                               uint32_t removeMsg) = 0;

  // Called, from any thread, whenever a message is posted, so that a UI
  // thread sleeping in its event loop wakes up and peeks.
  virtual void setPostNotifier(std::function<void()> notifier) = 0;
};

}  // namespace platform

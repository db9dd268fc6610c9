#pragma once

#include "platform/types.h"

namespace platform {

// Start-up, blocking resolution, address conversion and sockets. Errors are
// kept per thread and read back with WSAGetLastError, in the sockets
// numbering.
class SocketApi {
 public:
  virtual ~SocketApi() = default;

  virtual int32_t WSAStartup(uint16_t version, WSADATA* data) = 0;
  virtual int32_t WSACleanup() = 0;
  virtual int32_t WSAGetLastError() = 0;
  virtual void WSASetLastError(int32_t error) = 0;
  virtual int32_t gethostname(char* name, int32_t namelen) = 0;

  // The record stays valid until the next call on this thread.
  virtual HostEnt* gethostbyname(const char* name) = 0;

  virtual SOCKET socket(int32_t af, int32_t type, int32_t protocol) = 0;
  virtual int32_t bind(SOCKET s, const SockAddrIn* addr, int32_t addrlen) = 0;
  virtual int32_t connect(SOCKET s, const SockAddrIn* addr, int32_t addrlen) = 0;
  virtual int32_t send(SOCKET s, const void* buf, int32_t len, int32_t flags) = 0;
  virtual int32_t sendto(SOCKET s, const void* buf, int32_t len, int32_t flags,
                         const SockAddrIn* to, int32_t tolen) = 0;
  virtual int32_t recv(SOCKET s, void* buf, int32_t len, int32_t flags) = 0;
  virtual int32_t select(int32_t nfds, SocketSet* readfds, SocketSet* writefds,
                         SocketSet* exceptfds, const TimeVal* timeout) = 0;
  virtual int32_t setsockopt(SOCKET s, int32_t level, int32_t optname, const void* optval,
                             int32_t optlen) = 0;
  virtual int32_t closesocket(SOCKET s) = 0;

  // IPv6 beside the calls above, with the 28-byte address. A layer without
  // IPv6 refuses them with WSAEAFNOSUPPORT.
  virtual int32_t bind6(SOCKET s, const SockAddrIn6* addr, int32_t addrlen);
  virtual int32_t connect6(SOCKET s, const SockAddrIn6* addr, int32_t addrlen);
  virtual int32_t sendto6(SOCKET s, const void* buf, int32_t len, int32_t flags,
                          const SockAddrIn6* to, int32_t tolen);
  // recv that also tells who sent the datagram: `from` gets a SockAddrIn
  // (16 bytes) or a SockAddrIn6 (28), and *fromlen its length. On a raw
  // ICMPv6 socket a datagram is the ICMPv6 message alone, without the IPv6
  // header, as the sockets layer gives it.
  virtual int32_t recvfrom(SOCKET s, void* buf, int32_t len, int32_t flags, SockAddrInet* from,
                           int32_t* fromlen);
};

inline int32_t SocketApi::bind6(SOCKET, const SockAddrIn6*, int32_t) {
  WSASetLastError(wsa::EAFNOSUPPORT_);
  return SOCKET_ERROR;
}
inline int32_t SocketApi::connect6(SOCKET, const SockAddrIn6*, int32_t) {
  WSASetLastError(wsa::EAFNOSUPPORT_);
  return SOCKET_ERROR;
}
inline int32_t SocketApi::sendto6(SOCKET, const void*, int32_t, int32_t, const SockAddrIn6*,
                                  int32_t) {
  WSASetLastError(wsa::EAFNOSUPPORT_);
  return SOCKET_ERROR;
}
inline int32_t SocketApi::recvfrom(SOCKET, void*, int32_t, int32_t, SockAddrInet*, int32_t*) {
  WSASetLastError(wsa::EAFNOSUPPORT_);
  return SOCKET_ERROR;
}

// Pure conversions; they never touch the OS and need no fake.
uint32_t inet_addr(const char* text);  // network order; 0xFFFFFFFF for bad text
const char* inet_ntoa(uint32_t addr);  // network order in; per-thread buffer
uint16_t(htons)(uint16_t value);
// Address text of either family, as inet_pton and inet_ntop take and write
// it: 1 and the address bytes (4 or 16, network order) for a valid text,
// 0 for any other. No zone, no brackets.
int32_t inet_pton(int32_t af, const char* text, void* addr);
// The RFC 5952 form; per-thread buffer.
const char* inet_ntop(int32_t af,
                      const void* addr);  // parenthesised: libc may define a macro of that name

}  // namespace platform

#pragma once

#include "platform/linux/sockets/socket_table.h"
#include "platform/socket_api.h"

namespace platform {

class LinuxSockets : public SocketApi {
 public:
  int32_t WSAStartup(uint16_t version, WSADATA* data) override;
  int32_t WSACleanup() override;
  int32_t WSAGetLastError() override;
  void WSASetLastError(int32_t error) override;
  int32_t gethostname(char* name, int32_t namelen) override;
  HostEnt* gethostbyname(const char* name) override;
  SOCKET socket(int32_t af, int32_t type, int32_t protocol) override;
  int32_t bind(SOCKET s, const SockAddrIn* addr, int32_t addrlen) override;
  int32_t connect(SOCKET s, const SockAddrIn* addr, int32_t addrlen) override;
  int32_t send(SOCKET s, const void* buf, int32_t len, int32_t flags) override;
  int32_t sendto(SOCKET s, const void* buf, int32_t len, int32_t flags, const SockAddrIn* to,
                 int32_t tolen) override;
  int32_t recv(SOCKET s, void* buf, int32_t len, int32_t flags) override;
  int32_t select(int32_t nfds, SocketSet* readfds, SocketSet* writefds, SocketSet* exceptfds,
                 const TimeVal* timeout) override;
  int32_t setsockopt(SOCKET s, int32_t level, int32_t optname, const void* optval,
                     int32_t optlen) override;
  int32_t closesocket(SOCKET s) override;
  // Of the IPv6 family: stream sockets and ICMPv6 endpoints.
  int32_t bind6(SOCKET s, const SockAddrIn6* addr, int32_t addrlen) override;
  int32_t connect6(SOCKET s, const SockAddrIn6* addr, int32_t addrlen) override;
  int32_t sendto6(SOCKET s, const void* buf, int32_t len, int32_t flags, const SockAddrIn6* to,
                  int32_t tolen) override;
  int32_t recvfrom(SOCKET s, void* buf, int32_t len, int32_t flags, SockAddrInet* from,
                   int32_t* fromlen) override;

 private:
  // recv on an ICMP endpoint, waiting as a blocking socket does.
  int32_t receiveIcmp(IcmpEndpoint* ep, uint8_t* bytes, int32_t len, IpAddress* sender);

  int started_ = 0;
  SocketTable table_;
};

// What start-up reports about this system; split out so that it can be
// checked without a running layer.
WSADATA describeSystem();

}  // namespace platform

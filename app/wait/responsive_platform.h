// The layer as the window uses it: every call goes through unchanged, except
// the ones that block on the network (the readiness wait, connect, the echo
// service and the blocking host lookup), which run as a NetworkWait so that
// the window goes on processing its events. The rule of what may run during
// such a wait is in app/wait/network_wait.h.
#pragma once

#include <type_traits>
#include <vector>

#include "app/wait/network_wait.h"
#include "platform/platform.h"

class ResponsiveSockets : public platform::SocketApi {
 public:
  ResponsiveSockets(platform::SocketApi& inner, NetworkWait& wait) : inner_(inner), wait_(wait) {}

  int32_t WSAStartup(uint16_t version, platform::WSADATA* data) override;
  int32_t WSACleanup() override;
  int32_t WSAGetLastError() override;
  void WSASetLastError(int32_t error) override;
  int32_t gethostname(char* name, int32_t namelen) override;
  // The record is a copy that stays valid until the next call of this one.
  platform::HostEnt* gethostbyname(const char* name) override;
  platform::SOCKET socket(int32_t af, int32_t type, int32_t protocol) override;
  int32_t bind(platform::SOCKET s, const platform::SockAddrIn* addr, int32_t addrlen) override;
  int32_t connect(platform::SOCKET s, const platform::SockAddrIn* addr, int32_t addrlen) override;
  int32_t send(platform::SOCKET s, const void* buf, int32_t len, int32_t flags) override;
  int32_t sendto(platform::SOCKET s, const void* buf, int32_t len, int32_t flags,
                 const platform::SockAddrIn* to, int32_t tolen) override;
  int32_t recv(platform::SOCKET s, void* buf, int32_t len, int32_t flags) override;
  int32_t select(int32_t nfds, platform::SocketSet* readfds, platform::SocketSet* writefds,
                 platform::SocketSet* exceptfds, const platform::TimeVal* timeout) override;
  int32_t setsockopt(platform::SOCKET s, int32_t level, int32_t optname, const void* optval,
                     int32_t optlen) override;
  int32_t closesocket(platform::SOCKET s) override;
  int32_t bind6(platform::SOCKET s, const platform::SockAddrIn6* addr, int32_t addrlen) override;
  int32_t connect6(platform::SOCKET s, const platform::SockAddrIn6* addr, int32_t addrlen) override;
  int32_t sendto6(platform::SOCKET s, const void* buf, int32_t len, int32_t flags,
                  const platform::SockAddrIn6* to, int32_t tolen) override;
  int32_t recvfrom(platform::SOCKET s, void* buf, int32_t len, int32_t flags,
                   platform::SockAddrInet* from, int32_t* fromlen) override;

  // Runs `call` as a wait. The error code is per thread: the worker starts
  // with the window's and hands its own back, as if the call had run on the
  // window's thread.
  template <class Call>
  auto waiting(Call&& call) -> decltype(call()) {
    const int32_t before = inner_.WSAGetLastError();
    int32_t after = before;
    using Result = decltype(call());
    Result result{};
    const bool ran = wait_.run([&] {
      inner_.WSASetLastError(before);
      result = call();
      after = inner_.WSAGetLastError();
    });
    if (!ran) {
      // Every caller asks refused() first; this holds should one forget.
      inner_.WSASetLastError(platform::wsa::EINPROGRESS_);
      if constexpr (std::is_same_v<Result, int32_t>) return platform::SOCKET_ERROR;
      return Result{};
    }
    inner_.WSASetLastError(after);
    return result;
  }
  // True, with WSAEINPROGRESS as the error, when a wait is under way.
  bool refused();

 private:
  platform::SocketApi& inner_;
  NetworkWait& wait_;
  std::vector<char*> hostRecord_;  // pointer-aligned
};

class ResponsiveIcmp : public platform::IcmpApi {
 public:
  ResponsiveIcmp(platform::IcmpApi& inner, ResponsiveSockets& sockets)
      : inner_(inner), sockets_(sockets) {}

  platform::HANDLE IcmpCreateFile() override;
  uint32_t IcmpSendEcho(platform::HANDLE icmp, uint32_t destination, const void* requestData,
                        uint16_t requestSize, const platform::IpOptionInformation* options,
                        void* replyBuffer, uint32_t replySize, uint32_t timeoutMs) override;
  int32_t IcmpCloseHandle(platform::HANDLE icmp) override;
  platform::HANDLE Icmp6CreateFile() override;
  uint32_t Icmp6SendEcho2(platform::HANDLE icmp, const platform::SockAddrIn6* source,
                          const platform::SockAddrIn6* destination, const void* requestData,
                          uint16_t requestSize, const platform::IpOptionInformation* options,
                          void* replyBuffer, uint32_t replySize, uint32_t timeoutMs) override;

 private:
  platform::IcmpApi& inner_;
  ResponsiveSockets& sockets_;
};

class ResponsiveLookups : public platform::LookupApi {
 public:
  ResponsiveLookups(platform::LookupApi& inner, ResponsiveSockets& sockets)
      : inner_(inner), sockets_(sockets) {}

  platform::HANDLE WSAAsyncGetHostByName(platform::HWND hwnd, uint32_t msg, const char* name,
                                         char* buf, int32_t buflen) override;
  platform::HANDLE WSAAsyncGetHostByAddr(platform::HWND hwnd, uint32_t msg, const char* addr,
                                         int32_t len, int32_t type, char* buf,
                                         int32_t buflen) override;
  platform::HANDLE WSAAsyncGetServByPort(platform::HWND hwnd, uint32_t msg, int32_t port,
                                         const char* proto, char* buf, int32_t buflen) override;
  platform::HANDLE WSAAsyncGetAddrInfo(platform::HWND hwnd, uint32_t msg, const char* name,
                                       char* buf, int32_t buflen) override;
  int32_t WSACancelAsyncRequest(platform::HANDLE task) override;
  uint32_t RegisterWindowMessageA(const char* name) override;
  int32_t PeekMessageA(platform::MSG* msg, platform::HWND hwnd, uint32_t filterMin,
                       uint32_t filterMax, uint32_t removeMsg) override;
  void setPostNotifier(std::function<void()> notifier) override;

 private:
  platform::LookupApi& inner_;
  ResponsiveSockets& sockets_;
};

// The three over a layer, with their wait. Lives as long as the window.
class ResponsivePlatform {
 public:
  explicit ResponsivePlatform(const platform::Platform& inner)
      : sockets_(inner.sockets, wait_),
        lookups_(inner.lookups, sockets_),
        icmp_(inner.icmp, sockets_) {}
  platform::Platform platform() { return platform::Platform{sockets_, lookups_, icmp_}; }
  // See NetworkWait::prepare.
  void prepare() { wait_.prepare(); }

 private:
  NetworkWait wait_;
  ResponsiveSockets sockets_;
  ResponsiveLookups lookups_;
  ResponsiveIcmp icmp_;
};

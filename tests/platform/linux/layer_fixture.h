// Small helpers for tests that drive the real socket calls.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/linux/sockets/sockets.h"

namespace platform_test {

inline platform::SockAddrIn inetAddr(const char* dotted, uint16_t port = 0) {
  platform::SockAddrIn a{};
  a.sin_family = 2;
  a.sin_port = htons(port);
  const uint32_t v = ::inet_addr(dotted);
  std::memcpy(a.sin_addr, &v, 4);
  return a;
}

inline platform::SocketSet setOf(std::initializer_list<platform::SOCKET> handles) {
  platform::SocketSet s{};
  for (auto h : handles) s.handles[s.count++] = h;
  return s;
}

// A plain listening socket on 127.0.0.1, closed with the object.
struct LoopbackListener {
  int fd = -1;
  uint16_t port = 0;
  LoopbackListener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(fd, 4);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
  }
  ~LoopbackListener() { ::close(fd); }
};

inline double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace platform_test

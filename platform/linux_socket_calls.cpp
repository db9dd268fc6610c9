// Placeholder bodies; the socket calls are being built.
#include "platform/linux_sockets.h"
#include "platform/wsa_error.h"

namespace platform {
namespace {
// Gives the calls below one way to fail, so that WSAGetLastError has a reason to report after
// each.
int32_t notYet() {
  setLastWsaError(wsa::ENOPROTOOPT_);
  return SOCKET_ERROR;
}
}  // namespace

// Failure is a null record here, not SOCKET_ERROR, and the error is one of the resolver codes.
HostEnt* LinuxSockets::gethostbyname(const char*) {
  setLastWsaError(wsa::NO_RECOVERY_);
  return nullptr;
}
// The error value is returned in place of a handle, so there is nothing to close afterwards.
SOCKET LinuxSockets::socket(int32_t, int32_t, int32_t) { return notYet(); }
int32_t LinuxSockets::bind(SOCKET, const SockAddrIn*, int32_t) { return notYet(); }
int32_t LinuxSockets::connect(SOCKET, const SockAddrIn*, int32_t) { return notYet(); }
int32_t LinuxSockets::send(SOCKET, const void*, int32_t, int32_t) { return notYet(); }
int32_t LinuxSockets::sendto(SOCKET, const void*, int32_t, int32_t, const SockAddrIn*, int32_t) {
  return notYet();
}
int32_t LinuxSockets::recv(SOCKET, void*, int32_t, int32_t) { return notYet(); }
// The sets keep the handles the caller put in, so after this failure they say nothing about
// readiness.
int32_t LinuxSockets::select(int32_t, SocketSet*, SocketSet*, SocketSet*, const TimeVal*) {
  return notYet();
}
int32_t LinuxSockets::setsockopt(SOCKET, int32_t, int32_t, const void*, int32_t) {
  return notYet();
}
int32_t LinuxSockets::closesocket(SOCKET) { return notYet(); }

}  // namespace platform

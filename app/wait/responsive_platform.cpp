/*
 * Puts one gate in front of the network layer, shared by the socket, echo and lookup classes.
 * Apart from clean-up, the error code and the notifier, each entry point first asks refused(),
 * which answers for all three classes from the same NetworkWait. A refusal returns the failure
 * value of the function called and leaves the reason in the error code. Past the gate, connects,
 * select, echoes and the blocking host lookup go through waiting() to the worker thread; the rest
 * run directly on the caller's thread.
 */
#include "app/wait/responsive_platform.h"

#include "net/host_record_copy.h"

using namespace platform;

// Ask this on the user-interface thread only: the flag behind it has no lock. With no wait under
// way, the error code is left as it was.
bool ResponsiveSockets::refused() {
  if (!wait_.underway()) return false;
  inner_.WSASetLastError(wsa::EINPROGRESS_);
  return true;
}

int32_t ResponsiveSockets::WSAStartup(uint16_t version, WSADATA* data) {
  // WSAStartup hands back the error code itself, not SOCKET_ERROR, so a refusal does the same.
  return refused() ? wsa::EINPROGRESS_ : inner_.WSAStartup(version, data);
}

// Never refused and never waits: Exit and the close box call it during a
// wait, and the layer's clean-up takes no lock that a blocked call holds.
int32_t ResponsiveSockets::WSACleanup() { return inner_.WSACleanup(); }

// Open during a wait as well, because a refused caller comes here to learn why.
int32_t ResponsiveSockets::WSAGetLastError() { return inner_.WSAGetLastError(); }
void ResponsiveSockets::WSASetLastError(int32_t error) { inner_.WSASetLastError(error); }

int32_t ResponsiveSockets::gethostname(char* name, int32_t namelen) {
  return refused() ? SOCKET_ERROR : inner_.gethostname(name, namelen);
}

HostEnt* ResponsiveSockets::gethostbyname(const char* name) {
  // Turned away before hostRecord_ is touched, since the worker may be filling it for an earlier
  // lookup.
  if (refused()) return nullptr;
  // The layer's record lives on the worker's thread; the copy is taken there.
  return waiting([&]() -> HostEnt* {
    const HostEnt* found = inner_.gethostbyname(name);
    // The copy goes into a member, so it outlives the lambda and the worker's call. A failed
    // lookup stays null and leaves the previous copy's storage alone.
    return found == nullptr ? nullptr : net::copyHostRecord(*found, hostRecord_);
  });
}

SOCKET ResponsiveSockets::socket(int32_t af, int32_t type, int32_t protocol) {
  // A socket is a handle, so failure is INVALID_SOCKET here, where the calls that return a status
  // use SOCKET_ERROR.
  return refused() ? INVALID_SOCKET : inner_.socket(af, type, protocol);
}

int32_t ResponsiveSockets::bind(SOCKET s, const SockAddrIn* addr, int32_t addrlen) {
  return refused() ? SOCKET_ERROR : inner_.bind(s, addr, addrlen);
}

int32_t ResponsiveSockets::connect(SOCKET s, const SockAddrIn* addr, int32_t addrlen) {
  if (refused()) return SOCKET_ERROR;
  // Capturing by reference is sound because waiting() returns only after the worker has finished.
  // The address must stay unchanged until then, even while window events are handled.
  return waiting([&] { return inner_.connect(s, addr, addrlen); });
}

int32_t ResponsiveSockets::send(SOCKET s, const void* buf, int32_t len, int32_t flags) {
  return refused() ? SOCKET_ERROR : inner_.send(s, buf, len, flags);
}

int32_t ResponsiveSockets::sendto(SOCKET s, const void* buf, int32_t len, int32_t flags,
                                  const SockAddrIn* to, int32_t tolen) {
  return refused() ? SOCKET_ERROR : inner_.sendto(s, buf, len, flags, to, tolen);
}

// Called only once the readiness wait has reported the socket readable.
int32_t ResponsiveSockets::recv(SOCKET s, void* buf, int32_t len, int32_t flags) {
  return refused() ? SOCKET_ERROR : inner_.recv(s, buf, len, flags);
}

int32_t ResponsiveSockets::select(int32_t nfds, SocketSet* readfds, SocketSet* writefds,
                                  SocketSet* exceptfds, const TimeVal* timeout) {
  if (refused()) return SOCKET_ERROR;
  // The worker writes the caller's sets in place, and they may be read again once this returns.
  // Window events do not shorten the timeout: a Stop clicked two seconds into a five-second wait
  // leaves the other three to run unless a socket becomes ready.
  return waiting([&] { return inner_.select(nfds, readfds, writefds, exceptfds, timeout); });
}

int32_t ResponsiveSockets::setsockopt(SOCKET s, int32_t level, int32_t optname, const void* optval,
                                      int32_t optlen) {
  return refused() ? SOCKET_ERROR : inner_.setsockopt(s, level, optname, optval, optlen);
}

int32_t ResponsiveSockets::closesocket(SOCKET s) {
  // A refused close leaves the socket open, and the caller still owns it. This keeps a handle from
  // being closed while the worker's call may be using it.
  return refused() ? SOCKET_ERROR : inner_.closesocket(s);
}

int32_t ResponsiveSockets::bind6(SOCKET s, const SockAddrIn6* addr, int32_t addrlen) {
  return refused() ? SOCKET_ERROR : inner_.bind6(s, addr, addrlen);
}

int32_t ResponsiveSockets::connect6(SOCKET s, const SockAddrIn6* addr, int32_t addrlen) {
  if (refused()) return SOCKET_ERROR;
  return waiting([&] { return inner_.connect6(s, addr, addrlen); });
}

int32_t ResponsiveSockets::sendto6(SOCKET s, const void* buf, int32_t len, int32_t flags,
                                   const SockAddrIn6* to, int32_t tolen) {
  return refused() ? SOCKET_ERROR : inner_.sendto6(s, buf, len, flags, to, tolen);
}

// Like recv, called only once the readiness wait has reported the socket.
int32_t ResponsiveSockets::recvfrom(SOCKET s, void* buf, int32_t len, int32_t flags,
                                    SockAddrInet* from, int32_t* fromlen) {
  return refused() ? SOCKET_ERROR : inner_.recvfrom(s, buf, len, flags, from, fromlen);
}

HANDLE ResponsiveIcmp::IcmpCreateFile() {
  // A refusal looks like a failed open, so there is no handle to close afterwards.
  return sockets_.refused() ? kInvalidIcmpHandle : inner_.IcmpCreateFile();
}

uint32_t ResponsiveIcmp::IcmpSendEcho(HANDLE icmp, uint32_t destination, const void* requestData,
                                      uint16_t requestSize, const IpOptionInformation* options,
                                      void* replyBuffer, uint32_t replySize, uint32_t timeoutMs) {
  // Zero means no replies, so callers take a refusal for a failed echo and find the reason in the
  // error code. Should waiting() itself refuse, its empty result is the same zero.
  if (sockets_.refused()) return 0;
  return sockets_.waiting([&] {
    // The worker fills replyBuffer directly. Both buffers must therefore outlive this call, and
    // the reply is complete once it returns.
    return inner_.IcmpSendEcho(icmp, destination, requestData, requestSize, options, replyBuffer,
                               replySize, timeoutMs);
  });
}

int32_t ResponsiveIcmp::IcmpCloseHandle(HANDLE icmp) {
  // Zero is failure here, the reverse of closesocket, where zero is success. The handle then stays
  // open.
  return sockets_.refused() ? 0 : inner_.IcmpCloseHandle(icmp);
}

HANDLE ResponsiveIcmp::Icmp6CreateFile() {
  return sockets_.refused() ? kInvalidIcmpHandle : inner_.Icmp6CreateFile();
}

uint32_t ResponsiveIcmp::Icmp6SendEcho2(HANDLE icmp, const SockAddrIn6* source,
                                        const SockAddrIn6* destination, const void* requestData,
                                        uint16_t requestSize, const IpOptionInformation* options,
                                        void* replyBuffer, uint32_t replySize, uint32_t timeoutMs) {
  if (sockets_.refused()) return 0;
  // The same wait as the IPv4 echo; source and destination are pointers here, so what they point
  // to must also stay in place until it returns.
  return sockets_.waiting([&] {
    return inner_.Icmp6SendEcho2(icmp, source, destination, requestData, requestSize, options,
                                 replyBuffer, replySize, timeoutMs);
  });
}

HANDLE ResponsiveLookups::WSAAsyncGetHostByName(HWND hwnd, uint32_t msg, const char* name,
                                                char* buf, int32_t buflen) {
  // These requests only start a lookup whose answer comes later as a message, so they need no
  // worker. Zero is no task handle: after a refusal no answer will come for this request.
  return sockets_.refused() ? 0 : inner_.WSAAsyncGetHostByName(hwnd, msg, name, buf, buflen);
}

HANDLE ResponsiveLookups::WSAAsyncGetHostByAddr(HWND hwnd, uint32_t msg, const char* addr,
                                                int32_t len, int32_t type, char* buf,
                                                int32_t buflen) {
  return sockets_.refused() ? 0
                            : inner_.WSAAsyncGetHostByAddr(hwnd, msg, addr, len, type, buf, buflen);
}

HANDLE ResponsiveLookups::WSAAsyncGetServByPort(HWND hwnd, uint32_t msg, int32_t port,
                                                const char* proto, char* buf, int32_t buflen) {
  return sockets_.refused() ? 0 : inner_.WSAAsyncGetServByPort(hwnd, msg, port, proto, buf, buflen);
}

HANDLE ResponsiveLookups::WSAAsyncGetAddrInfo(HWND hwnd, uint32_t msg, const char* name, char* buf,
                                              int32_t buflen) {
  return sockets_.refused() ? 0 : inner_.WSAAsyncGetAddrInfo(hwnd, msg, name, buf, buflen);
}

int32_t ResponsiveLookups::WSACancelAsyncRequest(HANDLE task) {
  // A refused cancel does not reach the layer, so the lookup goes on and its buffer must be kept.
  return sockets_.refused() ? SOCKET_ERROR : inner_.WSACancelAsyncRequest(task);
}

uint32_t ResponsiveLookups::RegisterWindowMessageA(const char* name) {
  return sockets_.refused() ? 0 : inner_.RegisterWindowMessageA(name);
}

int32_t ResponsiveLookups::PeekMessageA(MSG* msg, HWND hwnd, uint32_t filterMin, uint32_t filterMax,
                                        uint32_t removeMsg) {
  // Zero reads as an empty queue. The layer is not asked, so a message already waiting stays there
  // for a later look.
  return sockets_.refused() ? 0 : inner_.PeekMessageA(msg, hwnd, filterMin, filterMax, removeMsg);
}

void ResponsiveLookups::setPostNotifier(std::function<void()> notifier) {
  // Does not ask refused(), so a notifier can be set or replaced during a wait too.
  inner_.setPostNotifier(std::move(notifier));
}

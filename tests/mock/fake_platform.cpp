/*
 * Plays the operating system's part for the tests. Socket, lookup and ICMP calls are logged in
 * calls, then answered by a test's hook if one is set, or else from preset data. Asynchronous
 * lookups return a task handle at once; their result travels through queue as a message, together
 * with a function that fills the caller's buffer. A lookup can also be parked until the test
 * completes it, and some blocking calls can be held so that a test can act while they are under
 * way.
 */
#include "tests/mock/fake_platform.h"

#include <algorithm>
#include <cstring>

#include "platform/wire/lookup_reply.h"

namespace fake {

HostData host(const std::string& name, std::vector<std::string> aliases,
              std::vector<std::array<uint8_t, 4>> addresses) {
  return HostData{name, std::move(aliases), std::move(addresses)};
}

FakePlatform::FakePlatform() {
  // 0x0101 reads as version 1.1. A test may change wsaData before start-up, since WSAStartup
  // copies it only when called.
  wsaData.wVersion = 0x0101;
  wsaData.wHighVersion = 0x0101;
  std::strcpy(wsaData.szDescription, "Fake sockets");
  std::strcpy(wsaData.szSystemStatus, "Running");
  wsaData.iMaxSockets = 1024;
  wsaData.iMaxUdpDg = 65507;
}

int FakePlatform::count(const std::string& name) const {
  return static_cast<int>(
      std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.name == name; }));
}

// Returns copies in call order, so the result stays valid while the log grows.
std::vector<Call> FakePlatform::callsNamed(const std::string& name) const {
  std::vector<Call> out;
  for (const auto& c : calls)
    if (c.name == name) out.push_back(c);
  return out;
}

int32_t FakePlatform::WSAStartup(uint16_t version, WSADATA* data) {
  calls.push_back({"WSAStartup", 0, {}, version});
  if (onStartup) return onStartup(version, data);
  // A failed start leaves *data untouched, so the caller gets no version or description.
  if (startupResult != 0) return startupResult;
  *data = wsaData;
  return 0;
}

int32_t FakePlatform::WSACleanup() {
  calls.push_back({"WSACleanup"});
  ++cleanups;
  if (onCleanup) onCleanup();
  return 0;
}

int32_t FakePlatform::gethostname(char* name, int32_t namelen) {
  calls.push_back({"gethostname"});
  if (!hostName) {
    lastError = hostNameError;
    return SOCKET_ERROR;
  }
  // The terminating zero must fit too: 63 characters pass with a namelen of 64, while 64
  // characters fail with 10014, Winsock's WSAEFAULT.
  if (static_cast<int32_t>(hostName->size()) + 1 > namelen) {
    lastError = 10014;
    return SOCKET_ERROR;
  }
  std::memcpy(name, hostName->c_str(), hostName->size() + 1);
  return 0;
}

// Replaces the whole set of held names. A name has an effect only if some call passes it to
// holdIfAsked(), as "connect" and "select" do.
void FakePlatform::holdCalls(std::set<std::string> names) {
  std::lock_guard lock(holdMutex_);
  held_ = std::move(names);
}

void FakePlatform::releaseHeld() {
  {
    // The inner scope drops the lock before the notify, so a woken call can take the mutex
    // straight away.
    std::lock_guard lock(holdMutex_);
    held_.clear();
  }
  holdChanged_.notify_all();
}

bool FakePlatform::heldNow() {
  std::lock_guard lock(holdMutex_);
  return blocked_ > 0;
}

// Lets a test wait until another thread is really inside a held call before it acts. Returns false
// if none has blocked in the given time.
bool FakePlatform::waitUntilHeld(std::chrono::milliseconds within) {
  std::unique_lock lock(holdMutex_);
  return holdChanged_.wait_for(lock, within, [this] { return blocked_ > 0; });
}

// Blocks the calling thread while name is held. It counts itself in blocked_ and notifies first,
// which is what wakes waitUntilHeld(). The wait ends when the name is released or when holdBound
// has passed, so a test that forgets releaseHeld() delays the call but doesn't hang for good.
void FakePlatform::holdIfAsked(const char* name) {
  std::unique_lock lock(holdMutex_);
  if (held_.count(name) == 0) return;
  ++blocked_;
  holdChanged_.notify_all();
  holdChanged_.wait_for(lock, holdBound, [&] { return held_.count(name) == 0; });
  --blocked_;
}

HostEnt* FakePlatform::gethostbyname(const char* name) {
  calls.push_back({"gethostbyname"});
  holdIfAsked("gethostbyname");
  if (onGethostbyname) return onGethostbyname(name);
  // A null name is looked up as the empty string. A host that can't be packed into the buffer is
  // reported as not found, just like a missing one.
  auto it = hostsByName.find(name ? name : "");
  if (it == hostsByName.end() || !packHostEnt(it->second, blockingHost_, sizeof blockingHost_)) {
    lastError = 11001;
    return nullptr;
  }
  // The result points into one buffer owned by the fake, so the next successful lookup overwrites
  // it, as with the real gethostbyname.
  return reinterpret_cast<HostEnt*>(blockingHost_);
}

SOCKET FakePlatform::socket(int32_t af, int32_t type, int32_t protocol) {
  Call c{"socket", 0, {}, type, protocol};
  // The hook runs before the call is logged, because the log entry carries the returned handle.
  SOCKET s = onSocket ? onSocket(af, type, protocol) : nextSocket_++;
  c.socket = s;
  calls.push_back(c);
  // Failed calls are left out, so whatever remains in openSockets at the end of a test was opened
  // and not closed.
  if (s != INVALID_SOCKET) openSockets.insert(s);
  return s;
}

int32_t FakePlatform::bind(SOCKET s, const SockAddrIn* addr, int32_t) {
  calls.push_back({"bind", s});
  return onBind ? onBind(s, addr) : 0;
}

int32_t FakePlatform::connect(SOCKET s, const SockAddrIn* addr, int32_t) {
  calls.push_back({"connect", s});
  // The hold comes before the hook, so a held connect reports its result only after release.
  holdIfAsked("connect");
  return onConnect ? onConnect(s, addr) : 0;
}

int32_t FakePlatform::send(SOCKET s, const void* buf, int32_t len, int32_t) {
  const auto* b = static_cast<const uint8_t*>(buf);
  // A negative length is logged as no bytes, since b + len would otherwise lie before the start of
  // the buffer.
  calls.push_back({"send", s, std::vector<uint8_t>(b, b + std::max(len, 0))});
  return onSend ? onSend(s, buf, len) : len;
}

int32_t FakePlatform::sendto(SOCKET s, const void* buf, int32_t len, int32_t, const SockAddrIn*,
                             int32_t) {
  const auto* b = static_cast<const uint8_t*>(buf);
  calls.push_back({"sendto", s, std::vector<uint8_t>(b, b + std::max(len, 0))});
  // Shares onSend with send(); the hook isn't told the destination address.
  return onSend ? onSend(s, buf, len) : len;
}

int32_t FakePlatform::recv(SOCKET s, void* buf, int32_t len, int32_t) {
  calls.push_back({"recv", s});
  if (onRecv) return onRecv(s, buf, len);
  if (recvQueue.empty()) {
    // 10035 is WSAEWOULDBLOCK: nothing has arrived yet.
    lastError = 10035;
    return SOCKET_ERROR;
  }
  // One queue entry answers one call and is removed whole. With a 10-byte entry and a len of 4,
  // the caller gets 4 bytes and the other 6 are dropped, as with a datagram. An empty entry
  // returns 0, which a stream reader takes as the peer having closed.
  auto d = recvQueue.front();
  recvQueue.erase(recvQueue.begin());
  const int32_t n = std::min<int32_t>(len, static_cast<int32_t>(d.size()));
  if (n > 0) std::memcpy(buf, d.data(), static_cast<size_t>(n));
  return n;
}

int32_t FakePlatform::select(int32_t, SocketSet* r, SocketSet* w, SocketSet* e, const TimeVal* t) {
  // Logs the timeout's whole seconds and the size of the read set, with -1 standing for a null
  // pointer in either place.
  Call c{"select", 0, {}, t ? t->tv_sec : -1, r ? r->count : -1};
  calls.push_back(c);
  holdIfAsked("select");
  return onSelect ? onSelect(r, w, e, t) : selectResult;
}

int32_t FakePlatform::setsockopt(SOCKET s, int32_t level, int32_t opt, const void* val,
                                 int32_t len) {
  int32_t v = 0;
  // Only the first four bytes of the option are read; a null or shorter value is logged and passed
  // on as 0.
  if (val && len >= 4) std::memcpy(&v, val, 4);
  calls.push_back({"setsockopt", s, {}, level, opt, v});
  return onSetsockopt ? onSetsockopt(s, level, opt, v) : 0;
}

int32_t FakePlatform::closesocket(SOCKET s) {
  calls.push_back({"closesocket", s});
  // The socket leaves openSockets even when onClose returns an error.
  openSockets.erase(s);
  return onClose ? onClose(s) : 0;
}

// --- TCP over IPv6 ---------------------------------------------------------
int32_t FakePlatform::bind6(SOCKET s, const SockAddrIn6* addr, int32_t) {
  calls.push_back({"bind6", s});
  return onBind6 ? onBind6(s, addr) : 0;
}

int32_t FakePlatform::connect6(SOCKET s, const SockAddrIn6* addr, int32_t) {
  calls.push_back({"connect6", s});
  holdIfAsked("connect6");
  return onConnect6 ? onConnect6(s, addr) : 0;
}

// Queues the message that ends a lookup. The last argument packs the error in the high 16 bits and
// the buffer length in the low 16: error 11001 with a length of 1024 gives 0x2AF90400. The fill
// function goes to the queue instead of running here, and it writes through the caller's pointer,
// so that buffer must outlive the lookup or the lookup must be cancelled.
void FakePlatform::post(HANDLE task, const Pending& p, std::function<void()> fill, int32_t error) {
  queue.post(p.hwnd, p.msg, task, static_cast<intptr_t>((error << 16) | (p.buflen & 0xFFFF)),
             std::move(fill));
}

HANDLE FakePlatform::startHostLookup(HWND hwnd, uint32_t msg, char* buf, int32_t buflen,
                                     std::optional<HostData> answer) {
  const HANDLE task = nextTask_++;
  const Pending p{hwnd, msg, buf, buflen};
  // A parked lookup forgets its preset answer; the result is whatever completeHostLookup() is
  // given later.
  if (!answerLookups) {
    pending_[task] = p;
    return task;
  }
  int32_t error = answer ? 0 : 11001;
  // 10055 is WSAENOBUFS: the host is known, but its packed form is larger than the caller's
  // buffer.
  if (answer && packedSize(*answer) > static_cast<size_t>(buflen)) error = 10055;
  post(
      task, p,
      [p, answer] {
        if (answer) packHostEnt(*answer, p.buf, p.buflen);
      },
      error);
  return task;
}

void FakePlatform::completeHostLookup(HANDLE task, const std::optional<HostData>& host) {
  auto it = pending_.find(task);
  // A task that was already completed or cancelled is ignored, so no second message is posted for
  // it.
  if (it == pending_.end()) return;
  const Pending p = it->second;
  pending_.erase(it);
  post(
      task, p,
      [p, host] {
        if (host) packHostEnt(*host, p.buf, p.buflen);
      },
      host ? 0 : 11001);
}

std::vector<HANDLE> FakePlatform::pendingHostLookups() const {
  std::vector<HANDLE> out;
  for (const auto& [task, p] : pending_) out.push_back(task);
  return out;
}

HANDLE FakePlatform::WSAAsyncGetHostByName(HWND hwnd, uint32_t msg, const char* name, char* buf,
                                           int32_t buflen) {
  calls.push_back({"WSAAsyncGetHostByName"});
  // The hook can only refuse the request by returning 0. Any other value is dropped, and the
  // handle comes from nextTask_ as usual.
  if (onAsyncByName) {
    HANDLE h = onAsyncByName(name);
    if (h == 0) return 0;
  }
  std::optional<HostData> answer;
  if (auto it = hostsByName.find(name ? name : ""); it != hostsByName.end()) answer = it->second;
  return startHostLookup(hwnd, msg, buf, buflen, answer);
}

HANDLE FakePlatform::WSAAsyncGetHostByAddr(HWND hwnd, uint32_t msg, const char* addr, int32_t len,
                                           int32_t type, char* buf, int32_t buflen) {
  // IPv6 addresses are logged as their 16 bytes and looked up in a map of their own. This branch
  // returns before onAsyncByAddr, so that hook sees only the other requests.
  if (type == AF_INET6_ && len == 16 && addr != nullptr) {
    std::array<uint8_t, 16> key{};
    std::memcpy(key.data(), addr, 16);
    calls.push_back(
        {"WSAAsyncGetHostByAddr", 0, std::vector<uint8_t>(key.begin(), key.end()), 0, len});
    std::optional<HostData> answer;
    if (auto it = hostsByAddr6.find(key); it != hostsByAddr6.end()) answer = it->second;
    return startHostLookup(hwnd, msg, buf, buflen, answer);
  }
  // The four bytes are copied as they lie in memory, that is in network order, so the keys of
  // hostsByAddr must be built the same way.
  uint32_t a = 0;
  if (addr && len >= 4) std::memcpy(&a, addr, 4);
  calls.push_back({"WSAAsyncGetHostByAddr", 0, {}, static_cast<int32_t>(a)});
  if (onAsyncByAddr && onAsyncByAddr(a) == 0) return 0;
  std::optional<HostData> answer;
  if (auto it = hostsByAddr.find(a); it != hostsByAddr.end()) answer = it->second;
  return startHostLookup(hwnd, msg, buf, buflen, answer);
}

HANDLE FakePlatform::WSAAsyncGetServByPort(HWND hwnd, uint32_t msg, int32_t port, const char* proto,
                                           char* buf, int32_t buflen) {
  // The port arrives in network order, and swapping it again gives the host's order: on a
  // little-endian machine port 80 arrives as 20480 and becomes 80. The log, services and holdServ
  // use the swapped value, while onAsyncServ gets the port as passed. The parentheses keep a macro
  // named htons from being expanded here.
  const int hostPort = (platform::htons)(static_cast<uint16_t>(port));
  calls.push_back({"WSAAsyncGetServByPort", 0, {}, hostPort});
  if (onAsyncServ && onAsyncServ(port, proto) == 0) return 0;
  const HANDLE task = nextTask_++;
  std::optional<ServData> answer;
  if (auto it = services.find({hostPort, proto ? proto : ""}); it != services.end())
    answer = it->second;
  const Pending p{hwnd, msg, buf, buflen};
  if (holdServ && holdServ(hostPort, proto ? proto : "")) {
    // The answer is stored with the request, so later changes to services don't affect a held
    // lookup.
    heldServ_[task] = {p, answer};
    return task;
  }
  post(
      task, p,
      [p, answer] {
        if (answer) packServEnt(*answer, p.buf, p.buflen);
      },
      answer ? 0 : 11004);
  return task;
}

// Posts the result of one held lookup. Returns false if the task isn't held, for instance because
// it was released or cancelled before.
bool FakePlatform::releaseServLookup(HANDLE task) {
  auto it = heldServ_.find(task);
  if (it == heldServ_.end()) return false;
  const Pending p = it->second.first;
  const std::optional<ServData> answer = it->second.second;
  heldServ_.erase(it);
  post(
      task, p,
      [p, answer] {
        if (answer) packServEnt(*answer, p.buf, p.buflen);
      },
      answer ? 0 : 11004);
  return true;
}

std::vector<HANDLE> FakePlatform::heldServLookups() const {
  std::vector<HANDLE> out;
  for (const auto& [task, held] : heldServ_) out.push_back(task);
  return out;
}

int32_t FakePlatform::WSACancelAsyncRequest(HANDLE task) {
  calls.push_back({"WSACancelAsyncRequest", 0, {}, static_cast<int32_t>(task)});
  cancelled.push_back(task);
  // A hook replaces the whole cancellation: nothing is removed below, so the lookup's message can
  // still arrive, as when a cancel comes too late.
  if (onCancelAsync) return onCancelAsync(task);
  // Handles for all kinds of lookup come from the one counter nextTask_, so a task can be erased
  // from each map without knowing its kind.
  pending_.erase(task);
  pendingAddrInfo_.erase(task);
  pendingTxt_.erase(task);
  heldServ_.erase(task);
  // Covers a lookup that has already finished but whose message is still waiting in the queue.
  queue.dropTask(task);
  return 0;
}

uint32_t FakePlatform::RegisterWindowMessageA(const char* name) {
  return queue.registerName(name ? name : "");
}

int32_t FakePlatform::PeekMessageA(MSG* msg, HWND hwnd, uint32_t lo, uint32_t hi, uint32_t remove) {
  // Without the remove flag the message stays queued and can be seen again.
  return queue.peek(msg, hwnd, lo, hi, (remove & PM_REMOVE_) != 0) ? 1 : 0;
}

void FakePlatform::setPostNotifier(std::function<void()> notifier) {
  queue.setNotifier(std::move(notifier));
}

AddrInfoData addrInfo(const std::string& canonName, const std::vector<std::string>& addresses) {
  AddrInfoData info{canonName, {}};
  for (const std::string& text : addresses) {
    SockAddrInet a{};
    // Splits off an IPv6 zone: "fe80::1%2" is parsed as "fe80::1" with scope id 2. Without a
    // percent sign, substr takes the whole text. The zone must be a number, because std::stoul
    // throws on an interface name such as "eth0".
    const size_t percent = text.find('%');
    const std::string bare = text.substr(0, percent);
    if (inet_pton(AF_INET_, bare.c_str(), a.Ipv4.sin_addr) == 1) {
      a.Ipv4.sin_family = AF_INET_;
    } else if (inet_pton(AF_INET6_, bare.c_str(), a.Ipv6.sin6_addr) == 1) {
      a.Ipv6.sin6_family = AF_INET6_;
      if (percent != std::string::npos)
        a.Ipv6.sin6_scope_id = static_cast<uint32_t>(std::stoul(text.substr(percent + 1)));
    }
    info.addresses.push_back(a);
  }
  return info;
}

std::array<uint8_t, 16> ipv6(const std::string& text) {
  std::array<uint8_t, 16> bytes{};
  inet_pton(AF_INET6_, text.c_str(), bytes.data());
  return bytes;
}

HANDLE FakePlatform::WSAAsyncGetAddrInfo(HWND hwnd, uint32_t msg, const char* name, char* buf,
                                         int32_t buflen) {
  calls.push_back({"WSAAsyncGetAddrInfo"});
  addrInfoNames.emplace_back(name ? name : "");
  if (onAsyncAddrInfo && onAsyncAddrInfo(name) == 0) return 0;
  const HANDLE task = nextTask_++;
  const Pending p{hwnd, msg, buf, buflen};
  if (!answerAddrInfo) {
    pendingAddrInfo_[task] = p;
    return task;
  }
  std::optional<AddrInfoData> answer;
  if (auto it = addrInfoByName.find(name ? name : ""); it != addrInfoByName.end())
    answer = it->second;
  // Even an immediate answer is parked first, because completeAddrInfo() finds the caller's buffer
  // through this map. Both paths then share the same size handling.
  pendingAddrInfo_[task] = p;
  completeAddrInfo(task, answer);
  return task;
}

void FakePlatform::completeAddrInfo(HANDLE task, const std::optional<AddrInfoData>& info) {
  auto it = pendingAddrInfo_.find(task);
  if (it == pendingAddrInfo_.end()) return;
  const Pending p = it->second;
  pendingAddrInfo_.erase(it);
  // As the real layer does, the leading addresses that fit are kept.
  std::optional<AddrInfoData> fitted;
  if (info) fitted = fittingAddrInfo(*info, p.buflen);
  int32_t error = info ? 0 : 11001;
  // Reached with an answer that is still too large after trimming; the error then goes out alone
  // and the buffer is left unwritten.
  if (fitted && packedSize(*fitted) > static_cast<size_t>(p.buflen)) error = 10055;
  post(
      task, p,
      [p, fitted, error] {
        if (fitted && error == 0) packAddrInfo(*fitted, p.buf, p.buflen);
      },
      error);
}

std::vector<HANDLE> FakePlatform::pendingAddrInfo() const {
  std::vector<HANDLE> out;
  for (const auto& [task, p] : pendingAddrInfo_) out.push_back(task);
  return out;
}

HANDLE FakePlatform::IcmpCreateFile() {
  calls.push_back({"IcmpCreateFile"});
  if (onIcmpCreateFile) return onIcmpCreateFile();
  return 0x5000;
}

uint32_t FakePlatform::IcmpSendEcho(HANDLE, uint32_t destination, const void* data, uint16_t size,
                                    const IpOptionInformation* options, void* reply, uint32_t,
                                    uint32_t timeoutMs) {
  const auto* b = static_cast<const uint8_t*>(data);
  // The entry holds the payload, the TTL or -1 without options, the timeout and the destination. A
  // trace can thus be checked by reading the TTLs in order.
  Call c{"IcmpSendEcho",
         0,
         std::vector<uint8_t>(b, b + size),
         options ? options->Ttl : -1,
         static_cast<int32_t>(timeoutMs),
         static_cast<int32_t>(destination)};
  calls.push_back(c);
  holdIfAsked("IcmpSendEcho");
  auto* r = static_cast<IcmpEchoReply*>(reply);
  // A hook has to fill the reply itself; the defaults below are skipped.
  if (onIcmpSendEcho) return onIcmpSendEcho(destination, options, r);
  // By default the destination itself answers after 1 ms with status 0, which means success, and
  // the return value counts one reply.
  std::memcpy(r->Address, &destination, 4);
  r->Status = 0;
  r->RoundTripTime = 1;
  r->Options.Ttl = 64;
  return 1;
}

int32_t FakePlatform::IcmpCloseHandle(HANDLE) {
  calls.push_back({"IcmpCloseHandle"});
  return 1;
}

// --- ping and trace: IPv6 and the IPv6 echo service ---------------------

int32_t FakePlatform::recvfrom(SOCKET s, void* buf, int32_t len, int32_t, SockAddrInet* from,
                               int32_t* fromlen) {
  calls.push_back({"recvfrom", s});
  if (onRecvFrom) return onRecvFrom(s, buf, len, from, fromlen);
  if (recvFromQueue.empty()) {
    lastError = 10035;
    return SOCKET_ERROR;
  }
  // Works like recv(), one entry per call with any excess dropped, but each entry also carries its
  // sender. The length reported through fromlen follows the sender's address family.
  auto [d, source] = recvFromQueue.front();
  recvFromQueue.erase(recvFromQueue.begin());
  const int32_t n = std::min<int32_t>(len, static_cast<int32_t>(d.size()));
  if (n > 0) std::memcpy(buf, d.data(), static_cast<size_t>(n));
  if (from != nullptr) *from = source;
  if (fromlen != nullptr)
    *fromlen = source.si_family == AF_INET6_ ? static_cast<int32_t>(sizeof(SockAddrIn6))
                                             : static_cast<int32_t>(sizeof(SockAddrIn));
  return n;
}

HANDLE FakePlatform::Icmp6CreateFile() {
  calls.push_back({"Icmp6CreateFile"});
  if (onIcmp6CreateFile) return onIcmp6CreateFile();
  return 0x6000;
}

uint32_t FakePlatform::Icmp6SendEcho2(HANDLE, const SockAddrIn6*, const SockAddrIn6* destination,
                                      const void* data, uint16_t size,
                                      const IpOptionInformation* options, void* reply, uint32_t,
                                      uint32_t timeoutMs) {
  const auto* b = static_cast<const uint8_t*>(data);
  calls.push_back({"Icmp6SendEcho2", 0, std::vector<uint8_t>(b, b + size),
                   options ? options->Ttl : -1, static_cast<int32_t>(timeoutMs)});
  // Held under the IPv4 name, so holding "IcmpSendEcho" stops echoes of both families, although
  // the log calls this one "Icmp6SendEcho2".
  holdIfAsked("IcmpSendEcho");
  auto* r = static_cast<Icmpv6EchoReply*>(reply);
  if (onIcmp6SendEcho) return onIcmp6SendEcho(destination, options, r);
  if (destination != nullptr) std::memcpy(r->Address.sin6_addr, destination->sin6_addr, 16);
  r->Status = 0;
  r->RoundTripTime = 1;
  return 1;
}

}  // namespace fake

namespace fake {

HANDLE FakePlatform::WSAAsyncGetTxt(HWND hwnd, uint32_t msg, const char* name, char* buf,
                                    int32_t buflen) {
  calls.push_back({"WSAAsyncGetTxt"});
  txtNames.emplace_back(name ? name : "");
  const HANDLE task = nextTask_++;
  // Parked before answerTxt is looked at, so completeTxt() serves both the immediate answer and
  // one that the test gives later.
  pendingTxt_[task] = Pending{hwnd, msg, buf, buflen};
  if (!answerTxt) return task;
  std::optional<std::vector<std::string>> answer;
  if (auto it = txtByName.find(name ? name : ""); it != txtByName.end()) answer = it->second;
  completeTxt(task, answer);
  return task;
}

void FakePlatform::completeTxt(HANDLE task,
                               const std::optional<std::vector<std::string>>& records) {
  auto it = pendingTxt_.find(task);
  if (it == pendingTxt_.end()) return;
  const Pending p = it->second;
  pendingTxt_.erase(it);
  // Missing records become a "host not found" reply. The reply is built now, with the buffer's
  // length as its limit, and captured by value, so the caller's records need not live until the
  // buffer is written.
  const LookupReply reply = records ? LookupReply::forTexts(*records, p.buflen)
                                    : LookupReply::failed(wsa::HOST_NOT_FOUND_);
  post(
      task, p, [p, reply] { reply.writeInto(p.buf, p.buflen); }, reply.error());
}

std::vector<HANDLE> FakePlatform::pendingTxt() const {
  std::vector<HANDLE> out;
  for (const auto& [task, p] : pendingTxt_) out.push_back(task);
  return out;
}

}  // namespace fake

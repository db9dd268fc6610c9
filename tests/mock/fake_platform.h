// A scriptable stand-in for the sockets layer. Every call first asks its
// hook, when one is set; otherwise it behaves like a small, well-behaved
// layer: start-up succeeds, sockets open, sends succeed, waits time out,
// and lookups answer from the tables below the moment they are asked.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/wire/host_record.h"
#include "platform/wire/message_queue.h"

namespace fake {

using namespace platform;

struct Call {
  std::string name;
  SOCKET socket = 0;
  std::vector<uint8_t> data;  // bytes sent, for send/sendto
  int32_t a = 0, b = 0;       // level/option for setsockopt, ttl, etc.
  int32_t value = 0;          // option value
};

class FakePlatform : public SocketApi, public LookupApi, public IcmpApi {
 public:
  FakePlatform();
  Platform platform() { return Platform{*this, *this, *this}; }

  // --- what the default behaviour answers ---------------------------------
  WSADATA wsaData{};          // reported by WSAStartup
  int32_t startupResult = 0;  // non-zero: WSAStartup fails with it
  std::optional<std::string> hostName = std::string("fakehost");  // nullopt: gethostname fails
  int32_t hostNameError = 10093;
  std::map<std::string, HostData> hostsByName;  // WSAAsyncGetHostByName and gethostbyname
  std::map<uint32_t, HostData> hostsByAddr;     // WSAAsyncGetHostByAddr, key in network order
  std::map<std::pair<int, std::string>, ServData> services;  // (port host order, proto)
  bool answerLookups = true;                                 // false: host lookups never complete
  int32_t selectResult = 0;                     // default select: 0 = time-out (no wait)
  std::vector<std::vector<uint8_t>> recvQueue;  // datagrams handed out by recv, in order

  // --- resolution beyond IPv4 -------------------------------------------
  // WSAAsyncGetAddrInfo answers from this table, addresses in the order
  // given (the resolver's order); a name without an entry is not found.
  std::map<std::string, AddrInfoData> addrInfoByName;
  // WSAAsyncGetHostByAddr of an IPv6 address (length 16, AF_INET6_).
  std::map<std::array<uint8_t, 16>, HostData> hostsByAddr6;
  bool answerAddrInfo = true;  // false: address lookups wait for completeAddrInfo
  std::function<HANDLE(const char*)> onAsyncAddrInfo;  // return 0 to refuse
  // Completes a held address lookup; nullopt completes it with "not found".
  void completeAddrInfo(HANDLE task, const std::optional<AddrInfoData>& info);
  std::vector<HANDLE> pendingAddrInfo() const;
  std::vector<std::string> addrInfoNames;  // every name WSAAsyncGetAddrInfo was asked for

  // --- TXT records --------------------------------------------------------
  // WSAAsyncGetTxt answers from this table; a name without an entry is not
  // found.
  std::map<std::string, std::vector<std::string>> txtByName;
  bool answerTxt = true;  // false: TXT lookups wait for completeTxt
  // Completes a held TXT lookup; nullopt completes it with "not found".
  void completeTxt(HANDLE task, const std::optional<std::vector<std::string>>& records);
  std::vector<HANDLE> pendingTxt() const;
  std::vector<std::string> txtNames;  // every name WSAAsyncGetTxt was asked for

  // --- hooks: set one to script a call -------------------------------------
  std::function<int32_t(uint16_t, WSADATA*)> onStartup;
  std::function<void()> onCleanup;  // told of every WSACleanup, after it is counted
  std::function<SOCKET(int32_t, int32_t, int32_t)> onSocket;
  std::function<int32_t(SOCKET, const SockAddrIn*)> onBind;
  std::function<int32_t(SOCKET, const SockAddrIn*)> onConnect;
  std::function<int32_t(SOCKET, const void*, int32_t)> onSend;
  std::function<int32_t(SOCKET, void*, int32_t)> onRecv;
  std::function<int32_t(SocketSet*, SocketSet*, SocketSet*, const TimeVal*)> onSelect;
  std::function<int32_t(SOCKET, int32_t, int32_t, int32_t)> onSetsockopt;  // s, level, opt, value
  std::function<int32_t(SOCKET)> onClose;
  std::function<HostEnt*(const char*)> onGethostbyname;
  std::function<HANDLE(const char*)> onAsyncByName;  // return 0 to refuse
  std::function<HANDLE(uint32_t)> onAsyncByAddr;
  std::function<HANDLE(int32_t, const char*)> onAsyncServ;
  // Replaces the cancellation: the request stays pending and may still complete.
  std::function<int32_t(HANDLE)> onCancelAsync;
  // True: the service lookup's completion is held back until releaseServLookup.
  std::function<bool(int32_t hostPort, const std::string& proto)> holdServ;
  std::function<uint32_t(uint32_t, const IpOptionInformation*, IcmpEchoReply*)> onIcmpSendEcho;

  // --- ping and trace: recvfrom, the IPv6 echo service, and an echo
  // service that cannot be opened. Each call is recorded under its name.
  std::function<HANDLE()> onIcmpCreateFile;   // default: a valid handle
  std::function<HANDLE()> onIcmp6CreateFile;  // default: a valid handle
  // recvfrom asks the hook, else hands out recvFromQueue in order, else
  // fails with WSAEWOULDBLOCK.
  std::function<int32_t(SOCKET, void*, int32_t, SockAddrInet*, int32_t*)> onRecvFrom;
  std::vector<std::pair<std::vector<uint8_t>, SockAddrInet>> recvFromQueue;
  // Default: the destination answers at once, status IP_SUCCESS_.
  std::function<uint32_t(const SockAddrIn6*, const IpOptionInformation*, Icmpv6EchoReply*)>
      onIcmp6SendEcho;

  // --- waits that last: a call named here ("select", "connect",
  // "IcmpSendEcho", "gethostbyname") blocks, as it would on a silent
  // network, until releaseHeld() or until holdBound has passed, and then goes
  // on as above. Meant for a call that runs on a thread of its own.
  void holdCalls(std::set<std::string> names);
  void releaseHeld();  // also lets every later call through
  bool heldNow();      // a call is blocked in its hold
  // Waits at most `within` for a call to block in its hold.
  bool waitUntilHeld(std::chrono::milliseconds within);
  std::chrono::milliseconds holdBound{10000};

  // --- what happened -----------------------------------------------------
  std::vector<Call> calls;
  std::set<SOCKET> openSockets;
  int cleanups = 0;
  int32_t lastError = 0;
  MessageQueue queue;
  std::vector<HANDLE> cancelled;

  int count(const std::string& name) const;
  std::vector<Call> callsNamed(const std::string& name) const;

  // Completes a host lookup by hand (when answerLookups is false).
  void completeHostLookup(HANDLE task, const std::optional<HostData>& host);
  // The pending host lookups that have not completed yet.
  std::vector<HANDLE> pendingHostLookups() const;
  // Posts a held service lookup's completion; false when that task is not held.
  bool releaseServLookup(HANDLE task);
  std::vector<HANDLE> heldServLookups() const;

  // SocketApi
  int32_t WSAStartup(uint16_t version, WSADATA* data) override;
  int32_t WSACleanup() override;
  int32_t WSAGetLastError() override { return lastError; }
  void WSASetLastError(int32_t error) override { lastError = error; }
  int32_t gethostname(char* name, int32_t namelen) override;
  HostEnt* gethostbyname(const char* name) override;
  SOCKET socket(int32_t af, int32_t type, int32_t protocol) override;
  int32_t bind(SOCKET s, const SockAddrIn* addr, int32_t addrlen) override;
  int32_t connect(SOCKET s, const SockAddrIn* addr, int32_t addrlen) override;
  int32_t send(SOCKET s, const void* buf, int32_t len, int32_t flags) override;
  int32_t sendto(SOCKET s, const void* buf, int32_t len, int32_t flags, const SockAddrIn* to,
                 int32_t tolen) override;
  int32_t recv(SOCKET s, void* buf, int32_t len, int32_t flags) override;
  int32_t select(int32_t nfds, SocketSet* r, SocketSet* w, SocketSet* e, const TimeVal* t) override;
  int32_t setsockopt(SOCKET s, int32_t level, int32_t optname, const void* optval,
                     int32_t optlen) override;
  int32_t closesocket(SOCKET s) override;

  // --- TCP over IPv6: bind6 and connect6 answer 0 unless hooked ----------
  std::function<int32_t(SOCKET, const SockAddrIn6*)> onBind6;
  std::function<int32_t(SOCKET, const SockAddrIn6*)> onConnect6;
  int32_t bind6(SOCKET s, const SockAddrIn6* addr, int32_t addrlen) override;
  int32_t connect6(SOCKET s, const SockAddrIn6* addr, int32_t addrlen) override;

  // LookupApi
  HANDLE WSAAsyncGetHostByName(HWND hwnd, uint32_t msg, const char* name, char* buf,
                               int32_t buflen) override;
  HANDLE WSAAsyncGetHostByAddr(HWND hwnd, uint32_t msg, const char* addr, int32_t len, int32_t type,
                               char* buf, int32_t buflen) override;
  HANDLE WSAAsyncGetServByPort(HWND hwnd, uint32_t msg, int32_t port, const char* proto, char* buf,
                               int32_t buflen) override;
  HANDLE WSAAsyncGetTxt(HWND hwnd, uint32_t msg, const char* name, char* buf,
                        int32_t buflen) override;
  int32_t WSACancelAsyncRequest(HANDLE task) override;
  uint32_t RegisterWindowMessageA(const char* name) override;
  int32_t PeekMessageA(MSG* msg, HWND hwnd, uint32_t lo, uint32_t hi, uint32_t remove) override;
  void setPostNotifier(std::function<void()> notifier) override;
  HANDLE WSAAsyncGetAddrInfo(HWND hwnd, uint32_t msg, const char* name, char* buf,
                             int32_t buflen) override;

  // IcmpApi
  HANDLE IcmpCreateFile() override;
  uint32_t IcmpSendEcho(HANDLE icmp, uint32_t destination, const void* requestData,
                        uint16_t requestSize, const IpOptionInformation* options, void* replyBuffer,
                        uint32_t replySize, uint32_t timeoutMs) override;
  int32_t IcmpCloseHandle(HANDLE icmp) override;

  // IPv6, for the ping and trace runs
  int32_t recvfrom(SOCKET s, void* buf, int32_t len, int32_t flags, SockAddrInet* from,
                   int32_t* fromlen) override;
  HANDLE Icmp6CreateFile() override;
  uint32_t Icmp6SendEcho2(HANDLE icmp, const SockAddrIn6* source, const SockAddrIn6* destination,
                          const void* requestData, uint16_t requestSize,
                          const IpOptionInformation* options, void* replyBuffer, uint32_t replySize,
                          uint32_t timeoutMs) override;

 private:
  struct Pending {
    HWND hwnd;
    uint32_t msg;
    char* buf;
    int32_t buflen;
  };
  HANDLE startHostLookup(HWND hwnd, uint32_t msg, char* buf, int32_t buflen,
                         std::optional<HostData> answer);
  void post(HANDLE task, const Pending& p, std::function<void()> fill, int32_t error);
  void holdIfAsked(const char* name);

  SOCKET nextSocket_ = 100;
  HANDLE nextTask_ = 1;
  std::map<HANDLE, Pending> pending_;
  std::map<HANDLE, Pending> pendingAddrInfo_;
  std::map<HANDLE, Pending> pendingTxt_;
  std::map<HANDLE, std::pair<Pending, std::optional<ServData>>> heldServ_;
  alignas(alignof(void*)) char blockingHost_[1024] = {};

  std::mutex holdMutex_;
  std::condition_variable holdChanged_;
  std::set<std::string> held_;
  int blocked_ = 0;
};

// Host record helper: HostData{"name", {aliases}, {{a,b,c,d}}}.
HostData host(const std::string& name, std::vector<std::string> aliases,
              std::vector<std::array<uint8_t, 4>> addresses);
// Address lookup answer: addrInfo("canon.name", {"10.0.0.1", "fd88::1"}); an
// address text may carry a numeric zone ("fe80::1%3").
AddrInfoData addrInfo(const std::string& canonName, const std::vector<std::string>& addresses);
// The bytes of an IPv6 address text.
std::array<uint8_t, 16> ipv6(const std::string& text);

}  // namespace fake

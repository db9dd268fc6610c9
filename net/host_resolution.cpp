#include "net/host_resolution.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>

#include "net/blanks.h"
#include "net/error_texts.h"
#include "net/host_text.h"
#include "net/idna_names.h"

namespace net {
namespace {

constexpr size_t kCopyBufSize = 1024;
constexpr size_t kDottedAreaSize = 64;

// The text at `source`, up to its zero byte, by way of a scratch area of
// `areaSize` blanks: at most areaSize - 1 bytes are taken, and never a byte
// at or past `limit` when one is given.
std::string copyOut(std::string& scratch, size_t areaSize, const char* source, const char* limit) {
  scratch.assign(areaSize, ' ');
  size_t n = 0;
  if (source != nullptr) {
    const size_t room = limit ? static_cast<size_t>(limit - source) : areaSize;
    const size_t max = std::min(areaSize - 1, room);
    while (n < max && source[n] != '\0') ++n;
    std::memcpy(scratch.data(), source, n);
  }
  scratch[n] = '\0';
  return trimBlanks(std::string_view(scratch.data(), n));
}

// The record in a reply area, when the area holds one whose names and
// lists lie inside it (as the lookups promise).
class ReplyArea {
 public:
  explicit ReplyArea(char (&area)[1024]) : begin_(area), end_(area + sizeof area) {}

  platform::HostEnt& record() const { return *reinterpret_cast<platform::HostEnt*>(begin_); }
  // An address lookup's record starts like a host record, with its name.
  platform::AddrInfoRecord& addrInfo() const {
    return *reinterpret_cast<platform::AddrInfoRecord*>(begin_);
  }
  bool inside(const void* p, size_t bytes) const {
    const char* c = static_cast<const char*>(p);
    return c >= begin_ && c < end_ && bytes <= static_cast<size_t>(end_ - c);
  }
  const char* end() const { return end_; }

  // The first entry of a null-terminated pointer list, or null.
  const char* firstOf(char** list) const {
    if (list == nullptr || !inside(list, sizeof(char*))) return nullptr;
    const char* first = list[0];
    return first != nullptr && inside(first, 1) ? first : nullptr;
  }

 private:
  char* begin_;
  char* end_;
};

static_assert(offsetof(platform::AddrInfoRecord, canonName) == offsetof(platform::HostEnt, h_name));

void clearOfficialName(MainState& state) { ReplyArea(state.HostReply).record().h_name = nullptr; }

int completionError(const platform::MSG& msg) {
  return static_cast<int>((static_cast<uintptr_t>(msg.lParam) >> 16) & 0xFFFF);
}

// Whether the completion just taken carries a record, in `area`.
bool replyHoldsRecord(MainState& state, char (&area)[1024]) {
  return ReplyArea(area).record().h_name != nullptr && completionError(state.LookupMsgRec) == 0;
}

bool replyHoldsRecord(MainState& state) { return replyHoldsRecord(state, state.HostReply); }

void copyPeerTexts(MainState& state) {
  const ReplyArea area(state.HostReply);
  const platform::HostEnt& host = area.record();
  state.PeerName = displayName(copyOut(state.CopyBuf, kCopyBufSize, host.h_name, area.end()));
  const char* address = area.firstOf(host.h_addr_list);
  if (host.h_addrtype == platform::AF_INET_ && address && area.inside(address, 4)) {
    uint8_t bytes[4];
    std::memcpy(bytes, address, 4);  // all four bytes, zeros included
    uint32_t addr = 0;
    std::memcpy(&addr, bytes, 4);
    state.PeerIP = copyOut(state.CopyBuf, kCopyBufSize, platform::inet_ntoa(addr), nullptr);
    state.PeerSockAddr = ipv4SockAddr(bytes);
  } else if (host.h_addrtype == platform::AF_INET6_ && address && area.inside(address, 16)) {
    uint8_t bytes[16];
    std::memcpy(bytes, address, 16);
    state.PeerSockAddr = unmapped(ipv6SockAddr(bytes));
    state.PeerIP = addressText(state.PeerSockAddr);
  }
  if (const char* alias = area.firstOf(host.h_aliases))
    state.PeerAlias = displayName(copyOut(state.CopyBuf, kCopyBufSize, alias, area.end()));
}

// The addresses of an address lookup's record, IPv4-mapped ones as IPv4.
std::vector<platform::SockAddrInet> addrInfoAddresses(char (&reply)[1024]) {
  const ReplyArea area(reply);
  const platform::AddrInfoRecord& record = area.addrInfo();
  std::vector<platform::SockAddrInet> out;
  if (record.count <= 0 || record.addresses == nullptr) return out;
  const size_t count = static_cast<size_t>(record.count);
  if (!area.inside(record.addresses, count * sizeof(platform::SockAddrInet))) return out;
  for (size_t i = 0; i < count; ++i) {
    platform::SockAddrInet a{};
    std::memcpy(&a, reinterpret_cast<const char*>(record.addresses) + i * sizeof a, sizeof a);
    if (a.si_family == platform::AF_INET_ || a.si_family == platform::AF_INET6_)
      out.push_back(unmapped(a));
  }
  return out;
}

// The first address of a family, when there is one.
std::optional<platform::SockAddrInet> firstOf(const std::vector<platform::SockAddrInet>& all,
                                              int32_t family) {
  for (const auto& a : all)
    if (a.si_family == family) return a;
  return std::nullopt;
}

// Every address but the one in use: IPv4 before IPv6, each in the
// resolver's order, each once, at most kMostOtherAddrs.
std::vector<platform::SockAddrInet> otherAddresses(const std::vector<platform::SockAddrInet>& all,
                                                   const platform::SockAddrInet& used) {
  std::vector<platform::SockAddrInet> out;
  for (const int32_t family : {platform::AF_INET_, platform::AF_INET6_})
    for (const auto& a : all) {
      if (out.size() == kMostOtherAddrs) return out;
      if (a.si_family != family || sameAddress(a, used)) continue;
      if (std::none_of(out.begin(), out.end(), [&](const auto& b) { return sameAddress(a, b); }))
        out.push_back(a);
    }
  return out;
}

// While one resolution waits, the window keeps running handlers; one of
// them starting another resolution into the same state would take the
// first one's completion and stop its time limit under it.
class WaitGuard {
 public:
  explicit WaitGuard(const MainState& state) : previous_(active_), refused_(active_ == &state) {
    if (!refused_) active_ = &state;
  }
  ~WaitGuard() {
    if (!refused_) active_ = previous_;
  }
  bool refused() const { return refused_; }

 private:
  static inline const MainState* active_ = nullptr;
  const MainState* previous_;
  bool refused_;
};

// One request of a resolution, from its start to its completion.
class Request {
 public:
  Request(MainState& state, platform::Platform& platform, WaitServices& waits,
          const LookupFailureReport& report)
      : state_(state), platform_(platform), waits_(waits), report_(report) {}

  // Whether a request was made; a refused one reports its reason.
  bool made(platform::HANDLE task) {
    if (task != 0) {
      state_.LastResult = static_cast<int32_t>(task);
      return true;
    }
    refused(platform_.sockets.WSAGetLastError());
    return false;
  }

  void refused(int32_t error) {
    state_.LastResult = 0;
    state_.LastError = error;
    report_(std::string(errorText(error)));
  }

  // Waits for the completion of `task`, the handle of a request just made;
  // true once it has come. A refused request or the time limit reports its
  // reason and gives false.
  bool completes(platform::HANDLE task) {
    return made(task) && await({task, 0}, [](platform::HANDLE) {});
  }

  // Waits for the completions of requests made together (a 0 stands for
  // none), handing each to `taken` as it comes off the queue, when its area
  // has just been filled; true once all have come. The time limit covers
  // them all: at it, those still out are cancelled and it is reported.
  bool await(std::array<platform::HANDLE, 2> tasks,
             const std::function<void(platform::HANDLE)>& taken) {
    auto& lookups = platform_.lookups;
    const platform::HWND hwnd = waits_.windowHandle();
    auto outstanding = [&] {
      return std::any_of(tasks.begin(), tasks.end(), [](platform::HANDLE t) { return t != 0; });
    };
    waits_.armTimeLimit(kLookupTimeLimitMs);
    // Sleeps between passes: the completion's post, the time limit and user
    // input all wake the event loop.
    state_.WaitFlag = 0;
    for (;;) {
      state_.WaitFlag = lookups.PeekMessageA(&state_.LookupMsgRec, hwnd, state_.LookupMsg,
                                             state_.LookupMsg, platform::PM_REMOVE_);
      if (state_.WaitFlag != 0) {
        const auto it = std::find(tasks.begin(), tasks.end(), state_.LookupMsgRec.wParam);
        if (state_.LookupMsgRec.wParam != 0 && it != tasks.end()) {
          *it = 0;
          taken(state_.LookupMsgRec.wParam);
          if (!outstanding()) break;
        } else {
          // A completion of an earlier request: taking it off the queue may
          // have filled the area, which must not pass for this request's
          // answer.
          clearOfficialName(state_);
        }
        state_.WaitFlag = 0;
        continue;
      }
      waits_.waitForEvents();
      if (state_.WaitFlag == -1) break;
      state_.WaitFlag = 0;
    }
    waits_.disarmTimeLimit();
    if (state_.WaitFlag == -1) {
      // Cancelled, their completions can never be taken for a later
      // request's.
      for (const platform::HANDLE task : tasks)
        if (task != 0) lookups.WSACancelAsyncRequest(task);
      clearOfficialName(state_);
      report_("TimeOut" + std::string("\r\n"));
      return false;
    }
    return true;
  }

  platform::HWND hwnd() const { return waits_.windowHandle(); }

 private:
  MainState& state_;
  platform::Platform& platform_;
  WaitServices& waits_;
  const LookupFailureReport& report_;
};

// An IPv6 literal's zone given by name: the resolver knows its interface.
bool learnScope(MainState& state, platform::Platform& platform, Request& request,
                AddressLiteral& literal) {
  const std::string text = addressText(literal.address, literal.zone);
  const platform::HANDLE task = platform.lookups.WSAAsyncGetAddrInfo(
      request.hwnd(), state.LookupMsg, text.c_str(), state.HostReply, sizeof state.HostReply);
  if (!request.completes(task)) return false;
  std::optional<platform::SockAddrInet> found;
  if (replyHoldsRecord(state))
    found = firstOf(addrInfoAddresses(state.HostReply), platform::AF_INET6_);
  clearOfficialName(state);
  if (!found || found->Ipv6.sin6_scope_id == 0) return false;
  literal.address.Ipv6.sin6_scope_id = found->Ipv6.sin6_scope_id;
  return true;
}

void resolveLiteral(MainState& state, platform::Platform& platform, Request& request,
                    AddressLiteral literal) {
  const bool v4 = literal.address.si_family == platform::AF_INET_;
  if (!v4 && !literal.zone.empty() && literal.address.Ipv6.sin6_scope_id == 0 &&
      !learnScope(state, platform, request, literal))
    return;
  state.PeerSockAddr = literal.address;
  platform::HANDLE task = 0;
  if (v4) {
    std::memcpy(state.HostAddr, literal.address.Ipv4.sin_addr, 4);
    task = platform.lookups.WSAAsyncGetHostByAddr(
        request.hwnd(), state.LookupMsg, reinterpret_cast<const char*>(state.HostAddr), 4,
        platform::AF_INET_, state.HostReply, sizeof state.HostReply);
  } else {
    task = platform.lookups.WSAAsyncGetHostByAddr(
        request.hwnd(), state.LookupMsg,
        reinterpret_cast<const char*>(literal.address.Ipv6.sin6_addr), 16, platform::AF_INET6_,
        state.HostReply, sizeof state.HostReply);
  }
  if (!request.completes(task)) return;
  if (replyHoldsRecord(state)) {
    copyPeerTexts(state);
    // The address is the one asked about, zone and all.
    if (!v4) state.PeerIP = literal.text;
    state.PeerSockAddr = literal.address;
  }
  clearOfficialName(state);
}

// The peer's texts from the name's host record, just taken into the reply
// area; true when it gave an IPv4 address. Without one, no text is kept.
bool takeIpv4Texts(MainState& state) {
  bool haveIpv4 = false;
  if (replyHoldsRecord(state) &&
      ReplyArea(state.HostReply).record().h_addrtype == platform::AF_INET_) {
    copyPeerTexts(state);
    haveIpv4 = !state.PeerIP.empty();
  }
  clearOfficialName(state);
  if (!haveIpv4) {
    state.PeerName.clear();
    state.PeerAlias.clear();
    state.PeerIP.clear();
    state.PeerSockAddr = {};
  }
  return haveIpv4;
}

// What an address lookup found.
struct NameAddresses {
  bool found = false;
  std::vector<platform::SockAddrInet> all;
  std::string canonName;
};

// The addresses of a completion just taken into `area`, which is left empty.
NameAddresses takeAddresses(MainState& state, char (&area)[1024]) {
  NameAddresses out;
  if (replyHoldsRecord(state, area)) {
    const ReplyArea reply(area);
    out.found = true;
    out.all = addrInfoAddresses(area);
    out.canonName = copyOut(state.CopyBuf, kCopyBufSize, reply.addrInfo().canonName, reply.end());
  }
  ReplyArea(area).record().h_name = nullptr;
  return out;
}

// A name without an IPv4 record uses its first address, IPv4 before IPv6;
// every other address goes into PeerOtherAddrs.
void useAddresses(MainState& state, const std::string& asked, bool haveIpv4,
                  const NameAddresses& found) {
  if (!found.found) return;
  if (!haveIpv4) {
    std::optional<platform::SockAddrInet> chosen = firstOf(found.all, platform::AF_INET_);
    if (!chosen) chosen = firstOf(found.all, platform::AF_INET6_);
    if (chosen) {
      state.PeerName = displayName(found.canonName.empty() ? asked : found.canonName);
      state.PeerSockAddr = *chosen;
      state.PeerIP = addressText(*chosen);
    }
  }
  if (state.PeerSockAddr.si_family != 0)
    state.PeerOtherAddrs = otherAddresses(found.all, state.PeerSockAddr);
}

// Every address of a name as well as its host record: the two requests go
// out together, so that the wait is that of the slower one alone.
void resolveNameFully(MainState& state, platform::Platform& platform, Request& request,
                      const std::string& asked) {
  const platform::HANDLE hostTask = platform.lookups.WSAAsyncGetHostByName(
      request.hwnd(), state.LookupMsg, asked.c_str(), state.HostReply, sizeof state.HostReply);
  if (!request.made(hostTask)) return;
  alignas(alignof(void*)) char addressArea[sizeof state.HostReply] = {};
  const platform::HANDLE addressTask = platform.lookups.WSAAsyncGetAddrInfo(
      request.hwnd(), state.LookupMsg, asked.c_str(), addressArea, sizeof addressArea);
  const int32_t addressError = addressTask == 0 ? platform.sockets.WSAGetLastError() : 0;
  bool haveIpv4 = false;
  NameAddresses found;
  const bool completed = request.await({hostTask, addressTask}, [&](platform::HANDLE task) {
    if (task == hostTask)
      haveIpv4 = takeIpv4Texts(state);
    else
      found = takeAddresses(state, addressArea);
  });
  if (!completed) return;
  if (addressTask == 0) {
    request.refused(addressError);
    return;
  }
  state.LastResult = static_cast<int32_t>(addressTask);
  useAddresses(state, asked, haveIpv4, found);
}

void resolveName(MainState& state, platform::Platform& platform, Request& request,
                 const PeerQuery& query) {
  // A name that IDNA refuses has no host; nothing is asked.
  const std::optional<std::string> asked = lookupName(state.HostText);
  if (!asked) return;
  if (query.otherAddresses) {
    resolveNameFully(state, platform, request, *asked);
    return;
  }
  platform::HANDLE task = platform.lookups.WSAAsyncGetHostByName(
      request.hwnd(), state.LookupMsg, asked->c_str(), state.HostReply, sizeof state.HostReply);
  if (!request.completes(task) || takeIpv4Texts(state)) return;
  // No IPv4 address: the name's first address of either family.
  task = platform.lookups.WSAAsyncGetAddrInfo(request.hwnd(), state.LookupMsg, asked->c_str(),
                                              state.HostReply, sizeof state.HostReply);
  if (!request.completes(task)) return;
  useAddresses(state, *asked, false, takeAddresses(state, state.HostReply));
}

}  // namespace

void GetPeerName(MainState& state, platform::Platform& platform, WaitServices& waits,
                 const LookupFailureReport& reportFailure, const PeerQuery& query) {
  // A failed or refused resolution leaves no texts of an earlier one.
  state.PeerName.clear();
  state.PeerAlias.clear();
  state.PeerIP.clear();
  state.PeerSockAddr = {};
  state.PeerOtherAddrs.clear();
  const WaitGuard guard(state);
  if (guard.refused()) return;
  state.LookupMsg = platform.lookups.RegisterWindowMessageA("SP_READY");
  Request request(state, platform, waits, reportFailure);
  if (std::optional<AddressLiteral> literal = addressLiteral(state.HostText))
    resolveLiteral(state, platform, request, *literal);
  else
    resolveName(state, platform, request, query);
}

std::string GetMyAddr(platform::Platform& platform, const std::string& hostName) {
  const platform::HostEnt* host = platform.sockets.gethostbyname(hostName.c_str());
  uint32_t addr = 0;
  if (host != nullptr && host->h_addr_list != nullptr && host->h_addr_list[0] != nullptr)
    std::memcpy(&addr, host->h_addr_list[0], 4);
  return GetMyIPAddr(addr);
}

std::string GetMyIPAddr(const uint32_t& addr) {
  std::string area;
  return copyOut(area, kDottedAreaSize, platform::inet_ntoa(addr), nullptr);
}

}  // namespace net

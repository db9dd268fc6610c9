#include "net/host_resolution.h"

#include <algorithm>
#include <cstring>

#include "net/blanks.h"
#include "net/error_texts.h"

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

void clearOfficialName(MainState& state) { ReplyArea(state.HostReply).record().h_name = nullptr; }

int completionError(const platform::MSG& msg) {
  return static_cast<int>((static_cast<uintptr_t>(msg.lParam) >> 16) & 0xFFFF);
}

void copyPeerTexts(MainState& state) {
  const ReplyArea area(state.HostReply);
  const platform::HostEnt& host = area.record();
  state.PeerName = copyOut(state.CopyBuf, kCopyBufSize, host.h_name, area.end());
  if (const char* address = area.firstOf(host.h_addr_list); address && area.inside(address, 4)) {
    uint32_t addr = 0;
    std::memcpy(&addr, address, 4);  // all four bytes, zeros included
    state.PeerIP = copyOut(state.CopyBuf, kCopyBufSize, platform::inet_ntoa(addr), nullptr);
  }
  if (const char* alias = area.firstOf(host.h_aliases))
    state.PeerAlias = copyOut(state.CopyBuf, kCopyBufSize, alias, area.end());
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

}  // namespace

bool readsAsNumber(std::string_view text) {
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  skipBlanks();
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  skipBlanks();
  return digits && i == text.size();
}

void GetPeerName(MainState& state, platform::Platform& platform, WaitServices& waits,
                 const LookupFailureReport& reportFailure) {
  auto& lookups = platform.lookups;
  // A failed or refused resolution leaves no texts of an earlier one.
  state.PeerName.clear();
  state.PeerAlias.clear();
  state.PeerIP.clear();
  const WaitGuard guard(state);
  if (guard.refused()) return;
  state.LookupMsg = lookups.RegisterWindowMessageA("SP_READY");
  const platform::HWND hwnd = waits.windowHandle();
  // A host that starts like a number is looked up by its address.
  platform::HANDLE task = 0;
  if (readsAsNumber(std::string_view(state.HostText).substr(0, 4))) {
    const uint32_t addr = platform::inet_addr(state.HostText.c_str());
    std::memcpy(state.HostAddr, &addr, 4);
    task = lookups.WSAAsyncGetHostByAddr(
        hwnd, state.LookupMsg, reinterpret_cast<const char*>(state.HostAddr), 4, platform::AF_INET_,
        state.HostReply, sizeof state.HostReply);
  } else {
    task = lookups.WSAAsyncGetHostByName(hwnd, state.LookupMsg, state.HostText.c_str(),
                                         state.HostReply, sizeof state.HostReply);
  }
  state.LastResult = static_cast<int32_t>(task);
  if (task == 0) {
    state.LastError = platform.sockets.WSAGetLastError();
    reportFailure(std::string(errorText(state.LastError)));
    return;
  }
  waits.armTimeLimit(kLookupTimeLimitMs);
  // Sleeps between passes: the completion's post, the time limit and user
  // input all wake the event loop.
  state.WaitFlag = 0;
  for (;;) {
    state.WaitFlag = lookups.PeekMessageA(&state.LookupMsgRec, hwnd, state.LookupMsg,
                                          state.LookupMsg, platform::PM_REMOVE_);
    if (state.WaitFlag != 0) {
      if (state.LookupMsgRec.wParam == task) break;
      // A completion of an earlier request: taking it off the queue may have
      // filled the area, which must not pass for this request's answer.
      clearOfficialName(state);
      state.WaitFlag = 0;
      continue;
    }
    waits.waitForEvents();
    if (state.WaitFlag == -1) break;
    state.WaitFlag = 0;
  }
  waits.disarmTimeLimit();
  if (state.WaitFlag == -1) {
    // Cancelled, its completion can never be taken for a later request's.
    lookups.WSACancelAsyncRequest(task);
    clearOfficialName(state);
    reportFailure("TimeOut" + std::string("\r\n"));
    return;
  }
  // An error completion carries no record, whatever the area holds.
  if (ReplyArea(state.HostReply).record().h_name != nullptr &&
      completionError(state.LookupMsgRec) == 0)
    copyPeerTexts(state);
  clearOfficialName(state);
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

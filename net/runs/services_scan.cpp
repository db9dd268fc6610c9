/*
 * Walks ports and protocols one lookup at a time, polling for each lookup's window message while
 * events keep being processed. run() sets the order and reports to ScanOutput; lookUp() starts the
 * request, waits and copies the answer out of reply_, which the lookups share. The state carries
 * the current port, the stop request, the wait's flag and the error.
 */
#include "net/runs/services_scan.h"

#include <span>

#include "net/blanks.h"

namespace net {

namespace {

// Passes of one wait: the lookup counts as found only when its completion
// was taken within the first kFoundPasses - 1 of them.
constexpr int16_t kMaxPasses = 200;
constexpr int16_t kFoundPasses = 200;

std::span<const char* const> protocolTexts(ScanProtocols protocols) {
  static constexpr const char* kProtocols[] = {"tcp", "udp"};
  const std::span<const char* const> all = kProtocols;
  if (protocols == ScanProtocols::Tcp) return all.first(1);
  if (protocols == ScanProtocols::Udp) return all.last(1);
  return all;
}

}  // namespace

void ServicesScan::run(MainState& state, platform::Platform& platform, WaitServices& waits,
                       ScanOutput& out) {
  out.started();
  // The shared ScanPort is the loop counter itself: a stop leaves it at the current port, a full
  // scan at 1001.
  for (state.ScanPort = kFirstScanPort; state.ScanPort <= kLastScanPort; ++state.ScanPort) {
    const uint32_t completion = platform.lookups.RegisterWindowMessageA("SS_READY");
    for (const char* proto : protocolTexts(out.protocols())) {
      FoundService found;
      if (!lookUp(state, platform, waits, proto, completion, found)) {
        state.LastError = platform.sockets.WSAGetLastError();
        out.ended();
        return;
      }
      // A name under two characters counts as no service. The pointer is to a local, good only
      // during the call.
      out.lookedUp(state.ScanPort, found.name.size() >= 2 ? &found : nullptr);
      if (state.ScanStop == -1) {
        // Resetting the request here keeps it from ending the next scan after its first lookup.
        state.ScanStop = 0;
        out.ended();
        return;
      }
      out.showProgress();
    }
  }
  out.ended();
  state.LastError = 0;
}

bool ServicesScan::lookUp(MainState& state, platform::Platform& platform, WaitServices& waits,
                          const char* proto, uint32_t completion, FoundService& found) {
  platform::LookupApi& lookups = platform.lookups;
  const platform::HWND window = waits.windowHandle();
  auto* entry = reinterpret_cast<platform::ServEnt*>(reply_);

  const platform::HANDLE task = lookups.WSAAsyncGetServByPort(
      window, completion, (platform::htons)(static_cast<uint16_t>(state.ScanPort)), proto, reply_,
      static_cast<int32_t>(kReplySize));
  if (task == 0) return false;

  platform::MSG message{};
  int16_t passes = 0;
  do {
    state.WaitFlag =
        lookups.PeekMessageA(&message, window, completion, completion, platform::PM_REMOVE_);
    if (state.WaitFlag != 0 && message.wParam != task) {
      // A completion of an earlier lookup: whatever it wrote is not this
      // lookup's answer.
      state.WaitFlag = 0;
      entry->s_name = nullptr;
    }
    ++passes;
    waits.processPendingEvents();
  } while (state.WaitFlag == 0 && passes <= kMaxPasses);
  // Nothing may answer into the reply area for this lookup any more.
  if (state.WaitFlag == 0) lookups.WSACancelAsyncRequest(task);

  found.port = state.ScanPort;
  // A completion taken on pass 199 counts; one on pass 200 or 201 ends the wait but is dropped,
  // and a wait that ran out stands at 201.
  if (entry->s_name != nullptr && passes < kFoundPasses) {
    found.name = trimBlanks(entry->s_name);
    found.protocol = proto;
    if (entry->s_aliases != nullptr && entry->s_aliases[0] != nullptr)
      found.alias = trimBlanks(entry->s_aliases[0]);
    if (found.alias.size() < 2) found.alias.clear();
  }
  // The next lookup uses the same area, so a name left here could pass for its answer.
  entry->s_name = nullptr;
  return true;
}

}  // namespace net

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "net/main_state.h"
#include "net/wait_services.h"
#include "platform/platform.h"

namespace net {

// How long GetPeerName waits for the resolver before it reports "TimeOut".
constexpr int kLookupTimeLimitMs = 30000;

// Receives the text that says why a lookup failed.
using LookupFailureReport = std::function<void(const std::string& text)>;

// Resolves state.HostText into PeerName, PeerAlias and PeerIP, waiting at
// most 30 seconds while the window keeps processing its events. On a
// refused request or a time-out `reportFailure` gets the reason and the
// three texts stay empty.
void GetPeerName(MainState& state, platform::Platform& platform, WaitServices& waits,
                 const LookupFailureReport& reportFailure);

// Dotted text of the first address of a host, by the blocking lookup;
// "0.0.0.0" when the name does not resolve.
std::string GetMyAddr(platform::Platform& platform, const std::string& hostName);

// Dotted text of an address in network byte order.
std::string GetMyIPAddr(const uint32_t& addr);

// Whether a text reads as a plain decimal number: optional blanks, an
// optional leading sign, digits with at most one '.', optional blanks. The
// point is always '.', whatever the locale; there are no exponents, hex
// forms or thousands separators. GetPeerName applies it to the first four
// characters of the host to tell an address from a name.
bool readsAsNumber(std::string_view text);

}  // namespace net

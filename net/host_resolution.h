#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "net/main_state.h"
#include "net/wait_services.h"
#include "platform/platform.h"

namespace net {

// How long GetPeerName waits for the resolver before it reports "TimeOut".
constexpr int kLookupTimeLimitMs = 30000;

// The most addresses of a name that PeerOtherAddrs holds.
constexpr size_t kMostOtherAddrs = 16;

// Receives the text that says why a lookup failed.
using LookupFailureReport = std::function<void(const std::string& text)>;

// What a resolution finds beyond the peer's texts.
struct PeerQuery {
  // Every other address of a name, into PeerOtherAddrs: asks the resolver
  // for all of the name's addresses even when it has an IPv4 one.
  bool otherAddresses = false;
};

// Resolves state.HostText into PeerName, PeerAlias, PeerIP and
// PeerSockAddr, each wait lasting at most 30 seconds while the window keeps
// processing its events. An address literal (see net/host_text.h) is looked
// up by its reverse name; PeerSockAddr holds it even when no name is found.
// A name uses its first IPv4 address, or its first IPv6 address when it has
// no IPv4 one; PeerOtherAddrs gets the rest once all its addresses are
// known. On a refused request or a time-out `reportFailure` gets the reason
// and the three texts stay empty.
void GetPeerName(MainState& state, platform::Platform& platform, WaitServices& waits,
                 const LookupFailureReport& reportFailure, const PeerQuery& query = {});

// Dotted text of the first address of a host, by the blocking lookup;
// "0.0.0.0" when the name does not resolve.
std::string GetMyAddr(platform::Platform& platform, const std::string& hostName);

// Dotted text of an address in network byte order.
std::string GetMyIPAddr(const uint32_t& addr);

}  // namespace net

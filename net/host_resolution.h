#pragma once

#include <cstdint>
#include <string>

#include "app/main_state.h"
#include "net/window_services.h"
#include "platform/platform.h"

namespace net {

// Resolves state.HostText into PeerName, PeerAlias and PeerIP, waiting at
// most 30 seconds while the window keeps processing its events.
void GetPeerName(MainState& state, platform::Platform& platform, WindowServices& window);

// Dotted text of the first address of a host, by the blocking lookup;
// "0.0.0.0" when the name does not resolve.
std::string GetMyAddr(platform::Platform& platform, const std::string& hostName);

// Dotted text of an address in network byte order.
std::string GetMyIPAddr(const uint32_t& addr);

}  // namespace net

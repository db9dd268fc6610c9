// Placeholder; host resolution is being built.
#include "net/host_resolution.h"

namespace net {

void GetPeerName(MainState& state, platform::Platform&, WindowServices&) {
  state.PeerName.clear();
  state.PeerAlias.clear();
  state.PeerIP.clear();
}

std::string GetMyAddr(platform::Platform&, const std::string&) { return "0.0.0.0"; }

std::string GetMyIPAddr(const uint32_t& addr) { return platform::inet_ntoa(addr); }

}  // namespace net

#pragma once

#include <string>

#include "net/main_state.h"

namespace net {

// The lines a page that reaches a host starts its box with once the peer is
// resolved: its address, its name and, where asked and it has 4 characters
// or more, its first alias. No line break after the last.
inline std::string contactLines(const MainState& s, bool withAlias) {
  std::string text = "Contacting host: " + s.PeerIP + s.CrLf + "Host Name: " + s.PeerName;
  if (withAlias && s.PeerAlias.size() >= 4) text += s.CrLf + "Alias: " + s.PeerAlias;
  return text;
}

}  // namespace net

// What Finger, Ping and Trace check before they reach a host, in one place:
// the start-up, the host typed, the local host name; then the own address
// and the peer's, with the literal rule (an address is probed even when it
// has no name).
#pragma once

#include <string>

#include "net/host_resolution.h"
#include "net/main_state.h"
#include "net/runs/run_output.h"
#include "net/wait_services.h"
#include "platform/platform.h"

namespace net {

// What the box shows when a check stops the run; each page has its own.
struct RefusalTexts {
  std::string initError, noData, notConnected;
};

struct PeerRunRequest {
  // The host field as typed: a run needs something typed, blanks count.
  std::string typed;
  // The host to reach, without leading and trailing blanks.
  std::string host;
  RefusalTexts refusals;
  // The box keeps an empty first line before "No host found." (Finger).
  bool notFoundOnSecondLine = false;
  // The contact lines show the peer's alias.
  bool withAlias = true;
};

// Resolves state.HostText (GetPeerName), the one way a page's run reaches
// the resolver. Gives the lookup's own message (the error text of a refused
// request, or "TimeOut"), empty when it has none: the page that asked shows
// it in its own box.
std::string resolvePeer(MainState& state, platform::Platform& platform, WaitServices& waits,
                        const PeerQuery& query = {});

// Empties the box, then checks in this order: the start-up, that something
// was typed, the local host name; finds OwnIP; checks the host; resolves it
// (state.HostText). True once the box holds the contact lines and
// PeerSockAddr the address to reach. Otherwise the box says why: the
// check's text alone, or, for a host not found, the lookup's own message on
// its line (when it has one) and "No host found." on the next.
bool preparePeerRun(MainState& state, platform::Platform& platform, WaitServices& waits,
                    RunOutput& box, const PeerRunRequest& request);

// The box's text for a host that was not found: the lookup's own message
// (its error text or "TimeOut") on a line before "No host found.", when
// there is one.
std::string notFoundText(const std::string& lookupMessage, const std::string& crLf);

}  // namespace net

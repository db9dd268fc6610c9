/*
 * Runs one name lookup and shows its result as the whole content of the box. RunLookup refuses
 * early when a precondition fails, else resolvePeer fills the state and returns the lookup's
 * message, and the peer's name decides which of the two texts is shown.
 */
#include "net/runs/lookup_run.h"

#include "net/host_text.h"
#include "net/runs/pre_run_checks.h"

namespace net {

namespace {

std::string foundText(const MainState& st) {
  std::string text = "PeerIP addr: " + st.PeerIP + st.CrLf + "PeerName: " + st.PeerName;
  if (st.PeerAlias.size() >= 4) text += st.CrLf + "Alias: " + st.PeerAlias;
  for (const platform::SockAddrInet& other : st.PeerOtherAddrs)
    text += st.CrLf + "Other addr: " + addressText(other);
  return text;
}

}  // namespace

void RunLookup(MainState& state, platform::Platform& platform, WaitServices& waits, RunOutput& box,
               const std::string& host) {
  // Each text replaces the whole box and is on screen at once.
  const auto show = [&box](const std::string& text) {
    box.setText(text);
    box.showProgress();
  };
  state.LastError = 0;
  show("");
  if (state.StartupResult != 0) return show("InitError");
  if (state.LocalHostName.empty()) return show("NOT_CONNECTED");
  state.HostText = host;
  if (state.HostText.empty()) return show("NoData");
  const std::string message = resolvePeer(state, platform, waits, {.otherAddresses = true});
  // A name shorter than two characters counts as not found, whatever else the state holds.
  show(state.PeerName.size() >= 2 ? foundText(state) : notFoundText(message, state.CrLf));
}

}  // namespace net

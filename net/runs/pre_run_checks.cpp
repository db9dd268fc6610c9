/*
 * Brings a page from the typed host to a resolved peer, or to a refusal in the box. preparePeerRun
 * checks the state and the request, resolves through resolvePeer, and ends with either the contact
 * lines and true, or one refusal text and false.
 */
#include "net/runs/pre_run_checks.h"

#include <optional>

#include "net/host_text.h"
#include "net/runs/peer_lines.h"

namespace net {

std::string notFoundText(const std::string& lookupMessage, const std::string& crLf) {
  // A message "Time out" plus CR+LF loses that ending here, so the joined text has no empty line;
  // a message of CR+LF alone becomes empty and is dropped.
  std::string line = lookupMessage;
  // The time-out's message ends its own line; it is one line like the others.
  if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
    line.resize(line.size() - 2);
  if (line.empty()) return "No host found.";
  return line + crLf + "No host found.";
}

std::string resolvePeer(MainState& state, platform::Platform& platform, WaitServices& waits,
                        const PeerQuery& query) {
  std::string message;
  // Each text reported replaces the one before, so the last one is returned, or an empty string if
  // none came.
  GetPeerName(
      state, platform, waits, [&message](const std::string& text) { message = text; }, query);
  return message;
}

bool preparePeerRun(MainState& state, platform::Platform& platform, WaitServices& waits,
                    RunOutput& box, const PeerRunRequest& request) {
  const auto refuse = [&box](const std::string& text) {
    box.setText(text);
    return false;
  };
  state.LastError = 0;
  box.setText("");
  state.HostText = request.host;
  if (state.StartupResult != 0) return refuse(request.refusals.initError);
  if (request.typed.empty()) return refuse(request.refusals.noData);
  if (state.LocalHostName.empty()) return refuse(request.refusals.notConnected);
  state.OwnIP = GetMyAddr(platform, state.LocalHostName);
  if (state.HostText.empty()) return refuse(request.refusals.noData);

  const std::string message = resolvePeer(state, platform, waits);
  const std::optional<AddressLiteral> literal = addressLiteral(state.HostText);
  if (state.PeerName.size() < 2 && literal && state.PeerSockAddr.si_family != 0) {
    // An address is reached whether or not it has a name; it stands for
    // its name then.
    state.PeerName = literal->text;
    // Without this, contactLines could show an alias that does not belong to the address.
    state.PeerAlias.clear();
    state.PeerIP = literal->text;
  }
  if (state.PeerName.size() < 2) {
    const std::string text = notFoundText(message, state.CrLf);
    return refuse(request.notFoundOnSecondLine ? state.CrLf + text : text);
  }
  box.setText(contactLines(state, request.withAlias));
  box.showProgress();
  return true;
}

}  // namespace net

// The finger query once the page has found the server: connect, send the
// query line, read the answer until the server closes, show it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "net/main_state.h"
#include "net/runs/run_output.h"
#include "platform/socket_api.h"

namespace net {

constexpr uint16_t kFingerPort = 79;
// Each read takes at most this much, into state.RecvBuf.
constexpr int32_t kFingerReadSize = 1024;
// The whole answer must have come within this time of the send.
constexpr std::chrono::seconds kFingerAnswerTime{35};

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// Sends `queryLine` to the finger port of the peer that the resolution left
// in `state`: its IPv6 address when PeerSockAddr holds one, else the IPv4
// address of PeerIP, from OwnIP. Appends to `out` what happened. The socket
// is state.SocketHandle; it is closed, and out of state.ReadSet, on return.
// Only tests pass `now`, to run the answer's time limit on a clock of theirs.
void RunFinger(MainState& state, platform::SocketApi& sockets, RunOutput& out,
               const std::string& queryLine,
               const MonotonicClock& now = std::chrono::steady_clock::now);

}  // namespace net

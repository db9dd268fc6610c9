// The raw sockets of a ping or trace run.
#pragma once

#include "net/main_state.h"
#include "platform/socket_api.h"

namespace net {

// The run's socket (the state's) and, for a run that answers on another,
// its receiving socket: closed however the run ends, in that order, and the
// read set left empty.
class RunSockets {
 public:
  RunSockets(platform::SocketApi& sockets, MainState& state) : sockets_(sockets), state_(state) {}
  ~RunSockets();
  RunSockets(const RunSockets&) = delete;
  RunSockets& operator=(const RunSockets&) = delete;

  platform::SOCKET receiving = platform::INVALID_SOCKET;

 private:
  platform::SocketApi& sockets_;
  MainState& state_;
};

}  // namespace net

/*
 * Closes whichever sockets were opened, skipping INVALID_SOCKET, so a run may return early at any
 * point after construction.
 */
#include "net/runs/run_sockets.h"

#include "net/runs/socket_set.h"

namespace net {

RunSockets::~RunSockets() {
  if (state_.SocketHandle != platform::INVALID_SOCKET)
    state_.LastResult = sockets_.closesocket(state_.SocketHandle);
  if (receiving != platform::INVALID_SOCKET) state_.LastResult = sockets_.closesocket(receiving);
  SetZero(state_.ReadSet);
}

}  // namespace net

/*
 * Keeps handles packed from slot 0, so count alone says which slots are valid.
 */
#include "net/runs/socket_set.h"

namespace net {

void SetZero(SocketSet& set) {
  set.count = 0;
  set.countHigh = 0;
}

void SetAdd(platform::SOCKET handle, SocketSet& set) {
  if (set.count < platform::kSetSize) {
    set.handles[set.count] = handle;
    ++set.count;
  }
}

}  // namespace net

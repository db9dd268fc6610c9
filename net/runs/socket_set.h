#pragma once

#include "platform/types.h"

namespace net {

using platform::SocketSet;

// Empties the set; the slots keep their old contents.
void SetZero(SocketSet& set);
// Appends a handle; a full set (64) drops it silently.
void SetAdd(platform::SOCKET handle, SocketSet& set);

}  // namespace net

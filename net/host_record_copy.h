#pragma once

#include <vector>

#include "platform/types.h"

namespace net {

// A copy of a host record and everything it points to, kept in `storage`
// (pointer-aligned): valid until the next copy into the same storage.
platform::HostEnt* copyHostRecord(const platform::HostEnt& record, std::vector<char*>& storage);

}  // namespace net

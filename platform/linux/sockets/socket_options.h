// Option levels and names of the sockets layer callers, mapped to Linux.
#pragma once

#include <cstdint>

namespace platform {

struct LinuxOption {
  bool known = false;
  int level = 0;
  int name = 0;
};

// {false} for an option the layer does not offer.
LinuxOption linuxOption(int32_t level, int32_t optname);

}  // namespace platform

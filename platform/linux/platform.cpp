#include "platform/linux/platform.h"

#include "platform/linux/icmp/icmp_service.h"
#include "platform/linux/lookups/lookups.h"
#include "platform/linux/sockets/sockets.h"

namespace platform {

struct LinuxPlatform::Parts {
  LinuxSockets sockets;
  LinuxLookups lookups;
  LinuxIcmp icmp;
};

LinuxPlatform::LinuxPlatform() : parts_(std::make_unique<Parts>()) {}
LinuxPlatform::~LinuxPlatform() = default;

Platform LinuxPlatform::platform() {
  return Platform{parts_->sockets, parts_->lookups, parts_->icmp};
}

}  // namespace platform

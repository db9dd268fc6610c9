/*
 * Owns the socket, lookup and ICMP services together and hands them out as references, which are
 * valid only while the LinuxPlatform lives.
 */
#include "platform/linux_icmp.h"
#include "platform/linux_lookups.h"
#include "platform/linux_sockets.h"
#include "platform/platform.h"

namespace platform {

struct LinuxPlatform::Parts {
  LinuxSockets sockets;
  LinuxLookups lookups;
  LinuxIcmp icmp;
};

LinuxPlatform::LinuxPlatform() : parts_(std::make_unique<Parts>()) {}
// Defined after Parts, because a unique_ptr can delete only a complete type.
LinuxPlatform::~LinuxPlatform() = default;

Platform LinuxPlatform::platform() { return Platform{parts_->sockets, parts_->lookups, parts_->icmp}; }

}  // namespace platform

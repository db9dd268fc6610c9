/*
 * Keeps the four Linux services in one heap object; platform() passes the probes on by address, so
 * its result must not outlive the LinuxPlatform.
 */
#include "platform/linux/platform.h"

#include "platform/linux/icmp/icmp_service.h"
#include "platform/linux/lookups/lookups.h"
#include "platform/linux/probe/linux_probes.h"
#include "platform/linux/sockets/sockets.h"

namespace platform {

struct LinuxPlatform::Parts {
  LinuxSockets sockets;
  LinuxLookups lookups;
  LinuxIcmp icmp;
  LinuxProbes probes;
};

LinuxPlatform::LinuxPlatform() : parts_(std::make_unique<Parts>()) {}
// Defined here because unique_ptr needs the complete Parts to delete it.
LinuxPlatform::~LinuxPlatform() = default;

Platform LinuxPlatform::platform() {
  return Platform{parts_->sockets, parts_->lookups, parts_->icmp, &parts_->probes};
}

}  // namespace platform

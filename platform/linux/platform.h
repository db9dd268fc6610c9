#pragma once

#include <memory>

#include "platform/platform.h"

namespace platform {

// The real layer on Linux. It owns its parts; platform() hands them out.
class LinuxPlatform {
 public:
  LinuxPlatform();
  ~LinuxPlatform();
  Platform platform();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace platform

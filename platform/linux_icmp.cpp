// Placeholder for the echo service.
#include "platform/linux_icmp.h"

namespace platform {

// Opens nothing and leaves the last error as it was.
HANDLE LinuxIcmp::IcmpCreateFile() { return 0; }
uint32_t LinuxIcmp::IcmpSendEcho(HANDLE, uint32_t, const void*, uint16_t,
                                 const IpOptionInformation*, void*, uint32_t, uint32_t) {
  // Zero replies: nothing is sent and the reply buffer stays untouched.
  return 0;
}
int32_t LinuxIcmp::IcmpCloseHandle(HANDLE) { return 1; }

}  // namespace platform

#include <cerrno>

#include "platform/linux/icmp_endpoint.h"
#include "platform/linux/icmp_dgram_endpoint.h"
#include "platform/linux/icmp_helper_endpoint.h"
#include "platform/linux/raw_icmp_endpoint.h"

namespace platform {

// Kinds in order of preference; the first that opens wins. The reported
// error is the one of the last kind tried.
std::unique_ptr<IcmpEndpoint> openIcmpEndpoint(int* err) {
  int lastErr = EACCES;
  if (auto raw = RawIcmpEndpoint::open(&lastErr)) return raw;
  if (auto dgram = IcmpDgramEndpoint::open(&lastErr)) return dgram;
  if (auto helper = IcmpHelperEndpoint::open(&lastErr)) return helper;
  if (err) *err = lastErr;
  return nullptr;
}

}  // namespace platform

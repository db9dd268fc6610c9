#include <cerrno>

#include "platform/linux/icmp/icmp_dgram_endpoint.h"
#include "platform/linux/icmp/icmp_endpoint.h"
#include "platform/linux/icmp/icmp_helper_endpoint.h"
#include "platform/linux/icmp/raw_icmp_endpoint.h"

namespace platform {

// Kinds in order of preference; the first that opens wins. When none does,
// a kind that ran out of descriptors or memory speaks for all, since the
// others' refusals would hide what the user can mend; else the error is the
// one of the last kind tried that serves the family.
std::unique_ptr<IcmpEndpoint> openIcmpEndpoint(int family, int* err, bool apart) {
  if (family != AF_INET && family != AF_INET6) {
    if (err) *err = EAFNOSUPPORT;
    return nullptr;
  }
  int shortage = 0;
  int refusal = EACCES;
  int lastErr = EACCES;
  // A kind that does not serve the family at all says nothing about the
  // user's access; the refusal of a kind that does is kept.
  const auto note = [&] {
    if (shortage == 0 && isResourceShortage(lastErr)) shortage = lastErr;
    if (lastErr != EAFNOSUPPORT) refusal = lastErr;
  };
  if (auto raw = RawIcmpEndpoint::open(&lastErr, family, apart)) return raw;
  note();
  if (auto dgram = IcmpDgramEndpoint::open(&lastErr, family, apart)) return dgram;
  note();
  if (auto helper = IcmpHelperEndpoint::open(&lastErr, family)) return helper;
  note();
  if (err) *err = shortage != 0 ? shortage : refusal;
  return nullptr;
}

}  // namespace platform

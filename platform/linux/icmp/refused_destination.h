// The window's own check of where its raw and unprivileged ICMP endpoints
// may send: never to an address that is no single host (a subnet's network
// or broadcast address, a subnet-router anycast address, a link-local
// address without its interface, 6to4 or NAT64 addresses that embed one of
// those, multicast and reserved addresses), by the classification the ICMP
// helper uses. A refused destination fails as the kernel fails a broadcast
// without the broadcast option: EACCES.
#pragma once

#include "platform/linux/ip_address.h"

namespace platform {

// Reads the host's interfaces again when the list it keeps is a second old,
// or was read in another network namespace: a change of addresses counts
// within a second. Where they cannot be read, what needs no interface list
// is refused still, and the kernel's own refusal of broadcasts stays.
bool isRefusedDestination(const IpAddress& destination);

}  // namespace platform

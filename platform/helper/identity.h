// The identifier and first sequence number a helper's requests carry. Both
// are drawn at random, so that nobody can tell them in advance from what
// `ps` shows; where the kernel admits our groups to ICMP ping sockets, the
// identifier is also held by a ping socket bound to it without address
// reuse, so that no other ping socket of the network namespace can bind it
// (and so receive our echo replies, or send requests that look like ours).
#pragma once

#include <cstdint>

namespace platform::helper {

// Random bits from the kernel; false if it has none to give.
bool randomBytes(void* out, unsigned size);

struct Identity {
  uint16_t identifier = 0;
  uint16_t firstSequence = 0;
  int reservation = -1;  // the ping socket that holds the identifier, or -1
};

// 0, or -errno: -EADDRINUSE when every identifier is held by another ping
// socket, so that none is ours alone; -EIO without random bits.
int drawIdentity(Identity* out);

}  // namespace platform::helper

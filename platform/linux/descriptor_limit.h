// How many descriptors the program may hold: every socket, lookup and ICMP
// endpoint takes one, and so do the toolkit's pipes and wake-up events.
#pragma once

namespace platform {

// Raises the soft limit on open descriptors to the hard one, which the
// user's session left above it; false when the system refused. Only at
// start, before any thread: the limit is the whole process's.
bool raiseDescriptorLimit();

}  // namespace platform

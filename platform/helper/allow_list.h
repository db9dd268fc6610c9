// The system calls the helper may make once it serves: receiving, sending
// and waiting on its channels and sockets, setting a hop limit, the
// throw-away UDP and netlink sockets that check an address or read the
// interfaces, random bits, the clock, memory, and its exit. Any other call kills it
// (seccomp), so that a fault in the helper cannot open files, run programs
// or make sockets of other kinds.
#pragma once

namespace platform::helper {

// 0, or -errno if the filter could not be installed.
int installAllowList();

// Ends the process with `status` through the bare system call: no exit
// handlers run, and none of a sanitizer's (whose leak check would make
// calls the list forbids).
[[noreturn]] void endServing(int status);

}  // namespace platform::helper

// Benchmarks that compare the ICMP helper with raw sockets run as root and
// switch between the two by lowering CAP_NET_RAW: without it the layer can
// open no raw ICMP socket and takes the helper.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace bench {

// Raises or lowers CAP_NET_RAW in the effective set, keeping it permitted.
inline bool rawSockets(bool on) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const uint32_t bit = 1u << CAP_NET_RAW;
  if (on && !(data[0].permitted & bit)) return false;
  data[0].effective = on ? data[0].effective | bit : data[0].effective & ~bit;
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace bench

// Records of the ICMP helper's control channel as the protocol's encoder
// writes them, for the seeds of the targets that read them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "seed_packets.h"

namespace seeds {

// One record of `kind` for `endpoint`, tag 0x0102.
Bytes record(uint8_t kind, uint32_t argument, const Bytes& payload, uint16_t endpoint = 1);
// An IPv6 address as a payload carries it.
Bytes address6(const platform::icmp6::Address& a, uint32_t zone = 0);
// The payload of kEcho (after the destination, for kEcho6), with `dataLen`
// bytes of data.
Bytes echoPayload(uint8_t ttl, size_t dataLen);

}  // namespace seeds

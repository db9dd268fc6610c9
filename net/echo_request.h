#pragma once

#include <array>
#include <cstdint>

namespace net {

constexpr int kEchoRequestSize = 22;
using EchoRequest = std::array<uint8_t, kEchoRequestSize>;

// The IP header of each family, as the runs count it in the sizes they
// report and read.
constexpr int32_t kIpv4HeaderSize = 20;
constexpr int32_t kIpv6HeaderSize = 40;

// The 22-byte ICMP message: 8-byte header, 12 data bytes and a 2-byte zero
// tail that lies outside the checksum. Identifier and sequence stay 0.
EchoRequest BuildEchoRequest(int16_t type);

// Internet checksum over `count` 16-bit words, each read low byte first.
int32_t IcmpChecksum(const uint16_t* words, int16_t count);

}  // namespace net

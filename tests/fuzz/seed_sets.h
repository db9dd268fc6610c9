// The seeds of each target whose input the program's encoders make, by
// target name (the folder fuzz_seed_maker writes them to).
#pragma once

#include "seed_packets.h"

namespace seeds {

// Answers to an echo request from kLocal to kPeer, and what may pass for
// one: whole IPv4 datagrams, as a raw socket reads them.
constexpr uint16_t kIdentifier = 0xBEEF;
constexpr uint16_t kSequence = 1;
uint32_t localAddress();
uint32_t peerAddress();
Seeds ipv4Datagrams();
// The same for ICMPv6, the message alone, from peer6() to local6().
platform::icmp6::Address local6();
platform::icmp6::Address peer6();
Seeds icmp6Messages();

Seeds echoMatchSeeds();
Seeds helperRequestSeeds();
Seeds helperDatagramSeeds();
Seeds helperEchoBookSeeds();
Seeds ownEchoBookSeeds();
Seeds helperServingSeeds();

}  // namespace seeds

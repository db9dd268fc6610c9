// The kernel socket filter of a raw ICMP endpoint: it lets through echo
// replies that carry one of `identifiers` and the error reports that quote
// an echo request under one of them, and nothing else, so that neither
// another program's traffic nor the reports of another endpoint's requests
// wake our wait. The layer still checks the sequence and the rest.
#pragma once

#include <linux/filter.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// More identifiers than this make a filter that lets every echo reply and
// every error report through; the layer's own check then drops the foreign
// ones.
constexpr size_t kMostFilteredIdentifiers = 100;

// IPv4: the program reads the datagram from its IP header, as a raw IPv4
// socket's filter sees it. IPv6: from the ICMPv6 header.
std::vector<sock_filter> ownAnswersFilter(bool ipv6, const std::vector<uint16_t>& identifiers);

}  // namespace platform

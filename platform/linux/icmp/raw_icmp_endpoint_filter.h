// The kernel socket filter of a raw ICMP endpoint: it lets through echo
// replies that carry one of `identifiers` (the identifiers of this
// process's raw endpoints of the family) and the error reports, and nothing
// else, so that another program's replies never wake our wait. Which
// reports quote our requests is for the layer to check: the filter cannot
// tell without reading deep into the quote.
#pragma once

#include <linux/filter.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// More identifiers than this make a filter that lets every echo reply
// through; the layer's own check then drops the foreign ones.
constexpr size_t kMostFilteredIdentifiers = 100;

// IPv4: the program reads the datagram from its IP header, as a raw IPv4
// socket's filter sees it. IPv6: from the ICMPv6 header.
std::vector<sock_filter> ownAnswersFilter(bool ipv6, const std::vector<uint16_t>& identifiers);

}  // namespace platform

// The names the IP-to-ASN service answers TXT queries for, and what its
// answers say. Anything that does not read as the service writes gives
// nothing: an AS number is shown as the service gave it or not at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/watch/watch_address.h"

namespace net {

// "2.0.0.192.origin.asn.cymru.com", or by nibbles under
// "origin6.asn.cymru.com"; empty for an address of neither family.
std::string originQueryName(const WatchAddress& address);
// "AS64500.asn.cymru.com"
std::string asNameQueryName(uint32_t asn);

// From the records of an origin query ("64500 | 192.0.2.0/24 | ZZ | arin |
// 2001-01-01"), the AS of the longest prefix; where a prefix has several
// origins, the first listed.
std::optional<uint32_t> parseOrigin(const std::vector<std::string>& records);
// From the records of a name query ("64500 | ZZ | arin | 2001-01-01 |
// EXAMPLE-NET, ZZ"), the name without its country: "EXAMPLE-NET". Only a
// record of `asn` counts.
std::optional<std::string> parseAsName(const std::vector<std::string>& records, uint32_t asn);

// "AS64500 EXAMPLE-NET", "AS64500" without a name.
std::string asnCell(uint32_t asn, const std::string& name);

}  // namespace net

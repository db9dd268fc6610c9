/*
 * Builds the DNS names for the origin and AS-name queries and reads the answers, whose records are
 * fields split by '|'. parseOrigin() turns an address's records into an AS number;
 * asNameQueryName() and parseAsName() then take that number to its name, and asnCell() joins the
 * two for display. The functions keep no state, and a record that does not parse is skipped.
 */
#include "net/watch/asn_text.h"

#include <charconv>
#include <cstdio>

#include "platform/types.h"

namespace net {

namespace {

std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

std::vector<std::string> fields(const std::string& record) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t bar = record.find('|', start);
    // With no bar left, bar - start is far larger than the record and substr() stops at its end,
    // so the last field comes out too; an empty record gives one empty field.
    out.push_back(trimmed(record.substr(start, bar - start)));
    if (bar == std::string::npos) return out;
    start = bar + 1;
  }
}

// A whole decimal AS number and nothing else; AS 0 is reserved and no origin.
std::optional<uint32_t> asNumber(const std::string& text) {
  uint32_t n = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, n);
  // from_chars stops at the first non-digit, so "64500x" fails on ptr, and a number too big for 32
  // bits fails on ec.
  if (ec != std::errc() || ptr != end || text.empty() || n == 0) return std::nullopt;
  return n;
}

// "192.0.2.0/24" -> 24, when it reads as a prefix.
std::optional<int> prefixLength(const std::string& prefix) {
  const size_t slash = prefix.find('/');
  if (slash == std::string::npos || slash == 0) return std::nullopt;
  int n = 0;
  const char* begin = prefix.data() + slash + 1;
  const char* end = prefix.data() + prefix.size();
  const auto [ptr, ec] = std::from_chars(begin, end, n);
  if (ec != std::errc() || ptr != end || begin == end || n < 0 || n > 128) return std::nullopt;
  return n;
}

bool printable(const std::string& s) {
  // The unsigned type matters: as signed char, bytes from 0x80 up would be negative and rejected
  // as control characters.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

std::string originQueryName(const WatchAddress& a) {
  std::string out;
  if (a.family == platform::AF_INET_) {
    // Last byte first: 10, 20, 30, 40 gives "40.30.20.10.".
    for (int i = 3; i >= 0; --i) out += std::to_string(a.bytes[static_cast<size_t>(i)]) + ".";
    return out + "origin.asn.cymru.com";
  }
  if (a.family == platform::AF_INET6_) {
    constexpr char kHex[] = "0123456789abcdef";
    for (int i = 15; i >= 0; --i) {
      const uint8_t b = a.bytes[static_cast<size_t>(i)];
      // Low half before high, as the whole address is reversed digit by digit: byte 0xb8 gives
      // "8.b.".
      out += kHex[b & 0xF];
      out += '.';
      out += kHex[b >> 4];
      out += '.';
    }
    return out + "origin6.asn.cymru.com";
  }
  return {};
}

std::string asNameQueryName(uint32_t asn) { return "AS" + std::to_string(asn) + ".asn.cymru.com"; }

std::optional<uint32_t> parseOrigin(const std::vector<std::string>& records) {
  std::optional<uint32_t> best;
  int bestLength = -1;
  for (const std::string& record : records) {
    const std::vector<std::string> f = fields(record);
    if (f.size() < 3) continue;
    const std::string firstOrigin = f[0].substr(0, f[0].find(' '));
    const auto asn = asNumber(firstOrigin);
    const auto length = prefixLength(f[1]);
    if (!asn || !length) continue;
    // The most specific prefix wins: of a /16 and a /24, the /24's AS is kept; on a tie the
    // earlier record stays.
    if (*length > bestLength) {
      best = asn;
      bestLength = *length;
    }
  }
  return best;
}

std::optional<std::string> parseAsName(const std::vector<std::string>& records, uint32_t asn) {
  for (const std::string& record : records) {
    const std::vector<std::string> f = fields(record);
    if (f.size() < 5 || asNumber(f[0]) != asn) continue;
    std::string name = f.back();
    // The country closes the name: "EXAMPLE-NET, ZZ".
    const size_t comma = name.rfind(',');
    // Only a two-character ending after the last comma is cut, so "NET, Inc" stays whole.
    if (comma != std::string::npos && trimmed(name.substr(comma + 1)).size() == 2)
      name = trimmed(name.substr(0, comma));
    if (name.empty() || !printable(name)) continue;
    return name;
  }
  return std::nullopt;
}

std::string asnCell(uint32_t asn, const std::string& name) {
  std::string out = "AS" + std::to_string(asn);
  if (!name.empty()) out += " " + name;
  return out;
}

}  // namespace net

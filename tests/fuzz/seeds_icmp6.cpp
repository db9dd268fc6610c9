// ICMPv6 messages, and the answers an endpoint's own book is asked about.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "own_echo_book_setup.h"
#include "platform/wire/icmp_parse.h"
#include "seed_sets.h"

namespace seeds {

namespace {

using platform::icmp6::Address;

const Bytes kData = {'N', 'E', 'T', 'S', 'O', 'N', 'D', 'E', '-', 'P', 'R', 'O', 'B', 'E'};
const Address kRouter6{0xfd, 0x13, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

Bytes changed(Bytes b, size_t at, uint8_t value) {
  if (at < b.size()) b[at] = value;
  return b;
}

}  // namespace

Address local6() { return {0xfd, 0x13, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}; }
Address peer6() { return {0xfd, 0x13, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}; }

// The messages start at the ICMPv6 type, so offsets are 20 lower than in the IPv4 set: the code is
// at 1. An IPv6 header appears only inside the quotes of the error messages.
Seeds icmp6Messages() {
  const Bytes reply = echo6(true, kIdentifier, kSequence, kData, peer6(), local6());
  // Given its IPv6 header because it is there to be quoted; the echo is checksummed for the same
  // two addresses as the header names.
  const Bytes request = packet6(echo6(false, kIdentifier, kSequence, kData, local6(), peer6()), 64,
                                local6(), peer6());
  const auto fromRouter = [](uint8_t type, uint8_t code, const Bytes& quoted) {
    return icmp6Error(type, code, quoted, kRouter6, local6());
  };
  // Its 70 bytes are the error header (8), the quoted IPv6 header (40) and the echo message (8 +
  // 14). Thus 8 + 6 is the quoted Next Header field, 8 + 20 stops halfway through the quoted
  // header, and 8 + 40 + 4 stops before the echo's identifier.
  const Bytes exceeded = fromRouter(3, 0, request);
  Seeds s = {
      {"echo_reply", reply},
      {"reply_code_1", changed(reply, 1, 1)},
      {"reply_other_sequence", echo6(true, kIdentifier, kSequence + 1, kData, peer6(), local6())},
      {"echo_request", echo6(false, kIdentifier, kSequence, kData, peer6(), local6())},
      {"hop_limit_exceeded", exceeded},
      {"packet_too_big", fromRouter(2, 0, request)},
      {"parameter_problem", fromRouter(4, 0, request)},
      {"quote_of_a_reply", fromRouter(3, 0, packet6(reply, 64, peer6(), local6()))},
      {"quote_with_extension_header", changed(exceeded, 8 + 6, 0)},
      {"quote_not_ipv6", changed(exceeded, 8, 0x45)},
      {"quote_cut_in_header", cut(exceeded, 8 + 20)},
      {"quote_cut_in_request", cut(exceeded, 8 + 40 + 4)},
      {"informational_type", changed(reply, 0, 133)},
      {"header_cut", cut(reply, 6)},
      {"zero_length", {}},
  };
  // Type 1 is Destination Unreachable in ICMPv6; the 3 that means so in IPv4 stands for Time
  // Exceeded here.
  for (uint8_t code = 0; code < 8; ++code)
    s.push_back({"unreachable_code_" + std::to_string(code), fromRouter(1, code, request)});
  return s;
}

// The target's input: a byte whose lowest bit asks for IPv6, then the
// answer to the booked requests.
Seeds ownEchoBookSeeds() {
  namespace setup = own_echo_book_setup;
  Seeds s;
  for (const bool ipv6 : {false, true}) {
    // A book for each family, filled from the shared setup so that the answers fit the requests
    // booked there. The three sequence numbers are 0xFFFE, 0xFFFF and 0, which puts the
    // wrap-around among the seeds.
    platform::OwnEchoBook book(ipv6, setup::kIdentifier, setup::kFirstSequence);
    const auto sent = setup::bookRequests(book, std::chrono::steady_clock::now());
    const Bytes family = {static_cast<uint8_t>(ipv6 ? 1 : 0)};
    const std::string v = ipv6 ? "ipv6_" : "ipv4_";
    // What follows the 8-byte echo header. The requests are made from the same page and the same
    // nonce, so the first one's data serves for the replies to all three.
    const Bytes data(sent[0].begin() + 8, sent[0].end());
    // Makes the reply and the time-exceeded report for one request. The identifier is written into
    // a copy of the request first, so that the reply and the quote agree on it; the sequence
    // number is read back from the copy. Both branches must return the same pair type, as the
    // lambda's return type is deduced.
    const auto answers = [&](const Bytes& sentWire, uint16_t identifier) {
      Bytes wire = sentWire;
      platform::icmp::storeBe16(wire.data() + 4, identifier);
      const uint16_t sequence = static_cast<uint16_t>(wire[6] << 8 | wire[7]);
      if (ipv6) {
        Address destination{};
        // The setup holds one destination for both families; here it is copied byte for byte as an
        // IPv6 address, while IPv4 takes its first 4 bytes, already in network order.
        std::copy(setup::kDestination.begin(), setup::kDestination.end(), destination.begin());
        const Bytes quoted = packet6(wire, 1, local6(), destination);
        return std::pair{echo6(true, identifier, sequence, data, destination, local6()),
                         icmp6Error(3, 0, quoted, kRouter6, local6())};
      }
      uint32_t destination;
      std::memcpy(&destination, setup::kDestination.data(), 4);
      // Quoted by icmpError, this is cut after the echo header, whereas the IPv6 report above
      // quotes the request to its end.
      const Bytes quoted = datagram(wire, 1, localAddress(), destination);
      return std::pair{
          datagram(echo(true, identifier, sequence, data), 60, destination, localAddress()),
          datagram(icmpError(11, 0, quoted), 250, ipv4(10, 213, 2, 1), localAddress())};
    };
    for (size_t i = 0; i < sent.size(); ++i) {
      const auto [reply, report] = answers(sent[i], setup::kIdentifier);
      s.push_back({v + "reply_" + std::to_string(i), join(family, reply)});
      s.push_back({v + "time_exceeded_" + std::to_string(i), join(family, report)});
    }
    // Both bytes of the identifier change: 0x4E53 becomes 0x4F52. Reply and report are otherwise
    // like those of the first request, so the identifier alone sets them apart.
    const auto [foreign, foreignReport] = answers(sent[0], setup::kIdentifier ^ 0x0101);
    s.push_back({v + "foreign_reply", join(family, foreign)});
    s.push_back({v + "foreign_report", join(family, foreignReport)});
    const auto [reply, report] = answers(sent[0], setup::kIdentifier);
    s.push_back({v + "reply_other_data", join(family, changed(reply, reply.size() - 1, 0x55))});
    // A report whose quote carries another nonce, and one whose quote ends
    // inside the nonce (as far as it reaches, it must match).
    s.push_back({v + "report_other_nonce", join(family, changed(report, report.size() - 1, 0x55))});
    // After the cut, the last byte left has index size - 5, which is the one the next seed
    // changes.
    s.push_back({v + "report_cut_in_nonce", join(family, cut(report, report.size() - 4))});
    s.push_back({v + "report_cut_in_nonce_other",
                 join(family, changed(cut(report, report.size() - 4), report.size() - 5, 0x55))});
    // The quote ends inside the request's header.
    s.push_back({v + "report_cut", join(family, cut(report, report.size() - sent[0].size() + 4))});
    // The family byte with no answer after it.
    s.push_back({v + "empty", family});
  }
  return s;
}

}  // namespace seeds

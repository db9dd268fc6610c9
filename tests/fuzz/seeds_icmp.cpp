// IPv4 datagrams, and the echo service's test of them against its request.
#include <cstring>

#include "seed_sets.h"

namespace seeds {

namespace {

const Bytes kData = {'N', 'E', 'T', 'S', 'O', 'N', 'D', 'E', '-', 'P', 'R', 'O', 'B', 'E'};
// Set before main() runs; ipv4() reads no other global, so the order in which files are
// initialised does not matter.
const uint32_t kRouter = ipv4(10, 0, 0, 254);

Bytes request() {
  return datagram(echo(false, kIdentifier, kSequence, kData), 64, localAddress(), peerAddress());
}

// A report to the local address. As icmpError keeps 28 bytes of the quote, it has 20 + 8 + 28 = 56
// bytes, and the quoted header starts at offset 28.
Bytes fromRouter(uint8_t type, uint8_t code, const Bytes& quoted) {
  return datagram(icmpError(type, code, quoted), 250, kRouter, localAddress());
}

Bytes changed(Bytes b, size_t at, uint8_t value) {
  if (at < b.size()) b[at] = value;
  return b;
}

}  // namespace

uint32_t localAddress() { return ipv4(10, 0, 0, 1); }
uint32_t peerAddress() { return ipv4(10, 0, 0, 2); }

// Most seeds are edits or cuts of two packets, the 42-byte reply and the 56-byte report, so their
// offsets follow from those layouts: 21 is the ICMP code, 9 the IP protocol, and 28 + 9 the
// protocol of the quoted header. Cut to 52 bytes, the report still quotes 4 bytes of ICMP; cut to
// 48, none.
Seeds ipv4Datagrams() {
  const Bytes reply =
      datagram(echo(true, kIdentifier, kSequence, kData), 60, peerAddress(), localAddress());
  const Bytes exceeded = fromRouter(11, 0, request());
  Seeds s = {
      {"echo_reply", reply},
      {"reply_other_identifier",
       datagram(echo(true, kIdentifier + 1, kSequence, kData), 60, peerAddress(), localAddress())},
      {"reply_other_sequence",
       datagram(echo(true, kIdentifier, kSequence + 1, kData), 60, peerAddress(), localAddress())},
      {"reply_from_elsewhere",
       datagram(echo(true, kIdentifier, kSequence, kData), 60, kRouter, localAddress())},
      {"reply_code_1", changed(reply, 21, 1)},
      {"echo_request", request()},
      {"time_exceeded", exceeded},
      {"reassembly_time_exceeded", fromRouter(11, 1, request())},
      {"parameter_problem", fromRouter(12, 0, request())},
      {"source_quench", fromRouter(4, 0, request())},
      {"quote_of_a_reply", fromRouter(11, 0, reply)},
      {"quote_cut", cut(exceeded, 20 + 8 + 20 + 4)},
      {"quote_without_icmp", cut(exceeded, 20 + 8 + 20)},
      {"quoted_ihl15", changed(exceeded, 28, 0x4F)},
      {"quoted_not_icmp", changed(exceeded, 28 + 9, 17)},
      {"ihl15", changed(reply, 0, 0x4F)},
      {"ihl4", changed(reply, 0, 0x44)},
      {"version6", changed(reply, 0, 0x65)},
      {"not_icmp", changed(reply, 9, 17)},
      {"truncated_header", cut(reply, 12)},
      {"icmp_header_cut", cut(reply, 24)},
      {"zero_length", {}},
  };
  // A header with options: the ICMP message starts further in.
  Bytes options = reply;
  // Four option bytes make the header 24 bytes long, or 6 words, hence 0x46: version 4, length 6.
  options.insert(options.begin() + 20, {1, 1, 1, 0});
  options[0] = 0x46;
  s.push_back({"header_options", options});
  // Covers codes 0 to 15, since a code may decide how an unreachable report is understood.
  for (uint8_t code = 0; code < 16; ++code)
    s.push_back({"unreachable_code_" + std::to_string(code), fromRouter(3, code, request())});
  return s;
}

// The target's input: the request's destination (4 bytes, network order),
// its identifier and sequence number, then the datagram.
Seeds echoMatchSeeds() {
  // The prefix is 4 + 2 + 2 = 8 bytes; the seed cut to 6 lacks the sequence number.
  const Bytes asked = join(join(raw32(peerAddress()), be16(kIdentifier)), be16(kSequence));
  Seeds s;
  for (const Seed& d : ipv4Datagrams()) s.push_back({d.name, join(asked, d.bytes)});
  s.push_back({"too_short_for_a_request", cut(asked, 6)});
  return s;
}

}  // namespace seeds

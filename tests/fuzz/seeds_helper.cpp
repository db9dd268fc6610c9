// Records of the ICMP helper's channels, each written by the protocol's own
// encoder, and the answers its book of sent requests is asked about.
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "helper_echo_book_setup.h"
#include "helper_records.h"
#include "platform/helper/echo_book.h"
#include "platform/wire/icmp_helper_protocol.h"
#include "seed_sets.h"

namespace seeds {

namespace {

using namespace platform::helper;

// Works on its own copy, so one good record can serve as the base of many seeds. An offset past
// the end returns the bytes unchanged, and nothing that depends on the changed byte, such as a
// checksum, is made again.
Bytes changed(Bytes b, size_t at, uint8_t value) {
  if (at < b.size()) b[at] = value;
  return b;
}

}  // namespace

// Encodes into a buffer of kMaxRecord bytes and then shrinks it to the length encode() returns.
// The message only points at the payload, which has to stay alive until encode() is done. The tag
// is the same in all records made here, so seeds differ by kind, endpoint, argument and payload
// alone.
Bytes record(uint8_t kind, uint32_t argument, const Bytes& payload, uint16_t endpoint) {
  Message m;
  m.kind = kind;
  m.endpoint = endpoint;
  m.tag = 0x0102;
  m.argument = argument;
  m.payload = payload.empty() ? nullptr : payload.data();
  m.payloadLen = payload.size();
  Bytes out(kMaxRecord);
  out.resize(encode(m, out.data(), out.size()));
  return out;
}

// The zone travels with the address, since a link-local address such as fe80::9 means nothing
// without the interface it belongs to. Zone 0 goes with the addresses that need none.
Bytes address6(const platform::icmp6::Address& a, uint32_t zone) {
  Address6 v;
  std::memcpy(v.bytes, a.data(), 16);
  v.zone = zone;
  Bytes out(kAddress6Size);
  writeAddress6(v, out.data());
  return out;
}

// The payload of kEcho (after the destination, for kEcho6).
Bytes echoPayload(uint8_t ttl, size_t dataLen) {
  // Six bytes come before the data: the TTL, a flag byte at offset 1, then identifier and sequence
  // number in big-endian order. Seeds that change offset 1 rely on this layout.
  Bytes p = join({ttl, 0}, join(be16(kIdentifier), be16(kSequence)));
  // The letters start again after 'z', so 14 bytes give 'a' to 'n' and byte 26 is 'a' once more.
  for (size_t i = 0; i < dataLen; ++i) p.push_back(static_cast<uint8_t>('a' + i % 26));
  return p;
}

// Well-formed requests stand beside ones that break a single rule: an argument next to an address,
// data one byte over kMaxEchoData, a prefix one byte short, a flag value of 2, or endpoint 0.
// Keeping such a pair close together shows the fuzzer both sides of a limit.
Seeds helperRequestSeeds() {
  const Bytes peer = address6(peer6());
  const Bytes linkLocal = address6({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, 2);
  // The version and length seeds below are one-byte edits of this record, at offsets 0 and 3, and
  // so differ from a good one in nothing else. A change of the header's layout would have to move
  // those offsets too.
  const Bytes echo = record(kEcho, 0, echoPayload(0, 14));
  return {
      {"open", record(kOpen, 0, {})},
      {"open6", record(kOpen, AF_INET6, {})},
      {"open_other_family", record(kOpen, AF_INET, {})},
      {"open_with_payload", record(kOpen, 0, {0, 0, 0, 0})},
      {"bind", record(kBind, peerAddress(), {})},
      {"bind_any", record(kBind, 0, {})},
      {"bind6", record(kBind, 0, address6(local6()))},
      {"bind6_link_local", record(kBind, 0, linkLocal)},
      {"bind6_with_argument", record(kBind, peerAddress(), address6(local6()))},
      {"bind_short_address", record(kBind, 0, cut(peer, 16))},
      {"connect", record(kConnect, peerAddress(), {})},
      {"connect6", record(kConnect, 0, peer)},
      {"connect6_with_argument", record(kConnect, 1, peer)},
      {"echo", echo},
      {"echo_to", record(kEcho, peerAddress(), echoPayload(5, 14))},
      {"echo_without_data", record(kEcho, 0, echoPayload(255, 0))},
      {"echo_most_data", record(kEcho, 0, echoPayload(1, kMaxEchoData))},
      {"echo_too_long", record(kEcho, 0, echoPayload(1, kMaxEchoData + 1))},
      {"echo_short", record(kEcho, 0, cut(echoPayload(0, 0), kEchoPrefix - 1))},
      {"echo_result_on_data", record(kEcho, 0, changed(echoPayload(0, 14), 1, kResultOnData))},
      {"echo_flag_unknown", record(kEcho, 0, changed(echoPayload(0, 14), 1, 2))},
      {"echo6", record(kEcho6, 0, join(peer, echoPayload(0, 14)))},
      {"echo6_connected", record(kEcho6, 0, join(address6({}), echoPayload(3, 0)))},
      {"echo6_most_data", record(kEcho6, 0, join(linkLocal, echoPayload(1, kMaxEchoData)))},
      {"echo6_too_long", record(kEcho6, 0, join(peer, echoPayload(1, kMaxEchoData + 1)))},
      {"echo6_short", record(kEcho6, 0, join(peer, cut(echoPayload(0, 0), kEchoPrefix - 1)))},
      {"echo6_with_argument", record(kEcho6, peerAddress(), join(peer, echoPayload(0, 14)))},
      {"echo6_result_on_data",
       record(kEcho6, 0, join(peer, changed(echoPayload(0, 14), 1, kResultOnData)))},
      {"echo6_flag_unknown", record(kEcho6, 0, join(peer, changed(echoPayload(0, 14), 1, 2)))},
      {"endpoint_zero", record(kEcho, 0, echoPayload(0, 14), 0)},
      {"kind_unknown", record(0x7F, 0, {})},
      {"kind_of_the_helper", record(kResult, 0, {})},
      {"version_before", changed(echo, 0, static_cast<uint8_t>(kVersion - 1))},
      {"version_after", changed(echo, 0, static_cast<uint8_t>(kVersion + 1))},
      {"length_too_long", changed(echo, 3, static_cast<uint8_t>(echo[3] + 1))},
      {"length_too_short", changed(echo, 3, static_cast<uint8_t>(echo[3] - 1))},
      {"truncated_header", cut(echo, kHeaderSize - 1)},
      {"zero_length", {}},
  };
}

// Wraps the packets of the ICMP seed sets in the records that carry them, so a packet added to
// those sets appears here as well. The IPv4 datagrams go in whole and name their sender in the IP
// header; an ICMPv6 message comes without its IP header, so the sender's address is put before it.
Seeds helperDatagramSeeds() {
  Seeds s;
  for (const Seed& d : ipv4Datagrams())
    s.push_back({"v4_" + d.name, record(kDatagram, 0, d.bytes)});
  const Bytes sender = address6(peer6());
  for (const Seed& m : icmp6Messages())
    s.push_back({"v6_" + m.name, record(kDatagram6, 0, join(sender, m.bytes))});
  // Takes the first entry of the set, which is the plain echo reply; v4 below relies on the same
  // order in ipv4Datagrams().
  const Bytes reply = icmp6Messages().front().bytes;
  const Bytes v4 = record(kDatagram, 0, ipv4Datagrams().front().bytes);
  s.push_back({"v6_without_sender", record(kDatagram6, 0, cut(sender, kAddress6Size - 1))});
  s.push_back({"v6_sender_only", record(kDatagram6, 0, sender)});
  s.push_back({"v6_as_v4", record(kDatagram, 0, join(sender, reply))});
  s.push_back({"v4_as_v6", record(kDatagram6, 0, ipv4Datagrams().front().bytes)});
  s.push_back({"kind_result", record(kResult, 0, {})});
  // The negative error number is carried in the unsigned argument as two's complement: with EPERM
  // as 1, the record below holds 0xFFFFFFFF.
  s.push_back({"failure", record(kResult, static_cast<uint32_t>(-ENETUNREACH), {})});
  s.push_back({"failure_with_payload", record(kResult, static_cast<uint32_t>(-EPERM), {0})});
  s.push_back({"kind_ready", record(kReady, 0, {}, 0)});
  s.push_back({"version_before", changed(v4, 0, static_cast<uint8_t>(kVersion - 1))});
  s.push_back({"length_disagrees", changed(v4, 3, static_cast<uint8_t>(v4[3] + 1))});
  s.push_back({"truncated_header", cut(v4, 8)});
  s.push_back({"zero_length", {}});
  return s;
}

// The target's input: a family byte (odd: IPv6), the destination (16
// bytes), the endpoint's identifier and sequence number, the data's length
// and the data, then the answer.
Seeds helperEchoBookSeeds() {
  namespace setup = helper_echo_book_setup;
  const Bytes data = {'N', 'E', 'T', 'S', 'O', 'N', 'D', 'E', '-', 'P', 'R', 'O', 'B', 'E'};
  // The order points into data without owning it, so data has to outlive the order and its copies.
  EchoOrder order;
  order.identifier = 0x4E53;
  order.sequence = 9;
  order.data = data.data();
  order.dataLen = data.size();
  // The book is built from the shared setup with a fixed nonce, so the requests, and the answers
  // made from them, come out the same in each run of the seed maker.
  const EchoBook book(setup::kIdentifier, setup::kFirstSequence, setup::fixedNonce);
  // A reply carries back what the request carried: the data, then the nonce.
  const auto sent = [](const Bytes& request) { return Bytes(request.begin() + 8, request.end()); };
  // The destination is padded with zeros to 16 bytes, so that the fields after it start at offset
  // 17 for both families; an IPv4 address fills 4 of them. With two 2-byte numbers, the length
  // byte and 14 bytes of data, the head is 17 + 5 + 14 = 36 bytes. The length has one byte, so the
  // data may not exceed 255.
  const auto headWith = [&](bool v6, const Bytes& destination, const Bytes& withData) {
    Bytes h = join({static_cast<uint8_t>(v6 ? 1 : 0)}, destination);
    h.resize(17);
    h = join(join(h, be16(order.identifier)), be16(order.sequence));
    h.push_back(static_cast<uint8_t>(withData.size()));
    return join(h, withData);
  };
  const auto head = [&](bool v6, const Bytes& destination) {
    return headWith(v6, destination, data);
  };
  // An order without data: the reply carries none either.
  EchoOrder bare = order;
  // Pointer and length are cleared together, as the copy still refers to the 14 bytes of data.
  bare.data = nullptr;
  bare.dataLen = 0;
  // The answers take the sequence number from the request as built, not from the order, because
  // the book was given a first number of its own. Bytes 6 and 7 are big-endian: 0x12, 0x34 gives
  // 0x1234.
  const auto sequenceOf = [](const Bytes& wire) {
    return static_cast<uint16_t>(wire[6] << 8 | wire[7]);
  };

  Seeds s;
  const uint32_t destination = ipv4(10, 213, 3, 2);
  const uint32_t router = ipv4(10, 213, 2, 1);
  const Bytes wire = book.build(order).message;
  const Bytes v4 = head(false, raw32(destination));
  const Bytes reply = datagram(echo(true, setup::kIdentifier, sequenceOf(wire), sent(wire)), 60,
                               destination, localAddress());
  // The quoted request has TTL 1, as it would when a router lets it expire, and the report comes
  // from the router instead of the destination.
  const Bytes report = datagram(icmpError(11, 0, datagram(wire, 1, localAddress(), destination)),
                                250, router, localAddress());
  s.push_back({"v4_echo_reply", join(v4, reply)});
  // Offset 25 is 20 bytes of IP header plus 5, the low byte of the identifier; the exclusive or
  // gives a value one bit away from the request's.
  s.push_back({"v4_reply_other_identifier", join(v4, changed(reply, 25, wire[5] ^ 1))});
  s.push_back({"v4_reply_other_source", join(v4, changed(reply, 15, 9))});
  s.push_back({"v4_reply_other_data", join(v4, changed(reply, reply.size() - 1, 0))});
  s.push_back({"v4_time_exceeded", join(v4, report)});
  s.push_back({"v4_unreachable",
               join(v4, datagram(icmpError(3, 1, datagram(wire, 1, localAddress(), destination)),
                                 250, router, localAddress()))});
  // The report has 20 + 8 + 28 = 56 bytes. Two fewer end the quote after the identifier, without
  // the sequence number.
  s.push_back({"v4_truncated_report", join(v4, cut(report, report.size() - 2))});
  s.push_back({"v4_request_only", v4});
  s.push_back({"v4_reply_without_data",
               join(headWith(false, raw32(destination), {}),
                    datagram(echo(true, setup::kIdentifier, sequenceOf(book.build(bare).message),
                                  sent(book.build(bare).message)),
                             60, destination, localAddress()))});

  const platform::icmp6::Address destination6 = peer6();
  const Bytes wire6 = book.build6(order).message;
  const Bytes v6 = head(true, Bytes(destination6.begin(), destination6.end()));
  const Bytes reply6 =
      echo6(true, setup::kIdentifier, sequenceOf(wire6), sent(wire6), destination6, local6());
  // The whole packet is quoted, data included, where the IPv4 report stops after the echo header.
  const Bytes quote6 = packet6(wire6, 1, local6(), destination6);
  const platform::icmp6::Address router6{0xfd, 0x88, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const Bytes report6 = icmp6Error(3, 0, quote6, router6, local6());
  s.push_back({"v6_echo_reply", join(v6, reply6)});
  // With no IP header in front, offset 8 is the first byte of data.
  s.push_back({"v6_reply_other_data", join(v6, changed(reply6, 8, 0))});
  s.push_back({"v6_time_exceeded", join(v6, report6)});
  s.push_back({"v6_unreachable", join(v6, icmp6Error(1, 3, quote6, router6, local6()))});
  // Past the error's 8 bytes, offset 6 is the quoted header's Next Header field; 0 announces a
  // hop-by-hop header where ICMPv6 was.
  s.push_back({"v6_report_with_extension_header", join(v6, changed(report6, 8 + 6, 0))});
  // Keeps the error header, the 40-byte IPv6 header and 4 bytes of the echo message, which ends
  // just before its identifier.
  s.push_back({"v6_unreachable_cut_in_quote", join(v6, cut(report6, 8 + 40 + 4))});
  s.push_back({"v6_reply_without_data",
               join(headWith(true, Bytes(destination6.begin(), destination6.end()), {}),
                    echo6(true, setup::kIdentifier, sequenceOf(book.build6(bare).message),
                          sent(book.build6(bare).message), destination6, local6()))});
  return s;
}

}  // namespace seeds

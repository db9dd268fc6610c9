// Runs of operations on the helper's dispatcher (helper_serving_input.h):
// each kind of request of either family opened, bound, connected and
// echoed, the answers to those echoes, and the ways a client can break
// the rules, each record written by the protocol's own encoder.
#include <sys/socket.h>

#include "helper_records.h"
#include "helper_serving_input.h"
#include "platform/wire/icmp_helper_protocol.h"
#include "seed_sets.h"

namespace seeds {

namespace {

using namespace platform::helper;
using namespace helper_serving_input;

const uint32_t kLoopback = ipv4(127, 0, 0, 1);
const platform::icmp6::Address kLoopback6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// Frames a record as one step: the operation, what is passed along with the record, and the
// record's length in two big-endian bytes. An empty record gives a 4-byte step with length 0. The
// pass values are flags that can be combined, as kFreshChannel | kSecondDescriptor is below.
Bytes served(const Bytes& rec, uint8_t pass = kNothing) {
  return join(join({kServeRecord, pass}, be16(static_cast<uint16_t>(rec.size()))), rec);
}

// An open request goes with a fresh channel; the seeds that pass something else, or nothing, call
// served() themselves.
Bytes open(uint16_t endpoint, bool v6 = false) {
  return served(record(kOpen, v6 ? AF_INET6 : 0, {}, endpoint), kFreshChannel);
}

// Destination 0 names no address and is used after a connect, whose peer then stands in for it.
Bytes echoTo(uint32_t destination, uint16_t endpoint = 1, size_t dataLen = 14) {
  return served(record(kEcho, destination, echoPayload(0, dataLen), endpoint));
}

// An echo whose result comes on its data channel, and only if it failed.
Bytes echoOnData(uint32_t destination, uint16_t endpoint = 1) {
  Bytes order = echoPayload(0, 14);
  // Offset 1 is the flag byte of echoPayload(), right after the TTL.
  order[1] = kResultOnData;
  return served(record(kEcho, destination, order, endpoint));
}

// As with echoTo(), an all-zero destination is used in runs that connected the endpoint before.
Bytes echo6To(const platform::icmp6::Address& destination, uint16_t endpoint = 1) {
  return served(record(kEcho6, 0, join(address6(destination), echoPayload(3, 14)), endpoint));
}

// A step of fixed size, 2 + 4 + 3 = 9 bytes, so it carries no length; answer6() takes 2 + 16 + 3 =
// 21. The address is the one the answer claims to come from.
Bytes answer(uint8_t form, uint32_t from) {
  return join({kAnswer, form}, join(raw32(from), {0, 0, 0}));
}

Bytes answer6(uint8_t form, const platform::icmp6::Address& from) {
  return join({kAnswer6, form}, join(Bytes(from.begin(), from.end()), {0, 0, 0}));
}

// Steps are put end to end with nothing between them, which is why served() writes a length before
// its record.
Bytes runOf(std::initializer_list<Bytes> steps) {
  Bytes out;
  for (const Bytes& s : steps) out = join(out, s);
  return out;
}

Bytes times(size_t n, const Bytes& step) {
  Bytes out;
  for (size_t i = 0; i < n; ++i) out = join(out, step);
  return out;
}

}  // namespace

Seeds helperServingSeeds() {
  const Bytes open4 = open(1), open6 = open(1, true);
  Bytes opens;
  // One open more than kMaxEndpoints, under different endpoint numbers, so that the last one meets
  // a full table and not a number already in use.
  for (uint16_t id = 1; id <= kMaxEndpoints + 1; ++id) opens = join(opens, open(id));
  Bytes strays;
  // The packets of both ICMP seed sets as relay steps, with a 2-byte length before each. The sets
  // include a packet of zero length, which becomes an operation followed by the length 0.
  for (const Seed& d : ipv4Datagrams())
    strays = join(
        strays, join(join({kRelayDatagram}, be16(static_cast<uint16_t>(d.bytes.size()))), d.bytes));
  for (const Seed& m : icmp6Messages())
    strays = join(
        strays, join(join({kRelayMessage6}, be16(static_cast<uint16_t>(m.bytes.size()))), m.bytes));
  const Bytes bind = record(kBind, kLoopback, {});
  // Order matters within a run: an endpoint is opened before it is bound, connected or echoed
  // from, and an answer follows its echo. Several runs depart from the expected course on purpose.
  // In echo_to and echo6_to the same reply comes twice, so the second finds its echo already
  // answered; echo_on_data ends with an echo from endpoint 9, which that run did not open; rate
  // sends kBurst + 1 echoes, one more than a burst. The refused requests include echoes to
  // broadcast addresses and a connect to the multicast address 224.0.0.1.
  return {
      {"open", open4},
      {"open6", open6},
      {"bind", runOf({open4, served(bind), served(record(kBind, 0, {})),
                      served(record(kBind, localAddress(), {}))})},
      {"bind6", runOf({open6, served(record(kBind, 0, address6(kLoopback6))),
                       served(record(kBind, 0, address6(local6())))})},
      {"connect", runOf({open4, served(record(kConnect, kLoopback, {})),
                         served(record(kConnect, peerAddress(), {}))})},
      {"connect6", runOf({open6, served(record(kConnect, 0, address6(kLoopback6)))})},
      {"echo", runOf({open4, served(record(kConnect, kLoopback, {})), echoTo(0),
                      answer(kReply, kLoopback)})},
      {"echo_on_data",
       runOf({open4, served(record(kConnect, kLoopback, {})), echoOnData(0),
              answer(kReply, kLoopback), echoOnData(ipv4(0, 1, 2, 3)), echoOnData(kLoopback, 9)})},
      {"echo_to", runOf({open4, served(bind), echoTo(kLoopback), answer(kReply, kLoopback),
                         answer(kReply, kLoopback)})},
      {"echo_reports", runOf({open4, echoTo(peerAddress()), answer(kShortReport, peerAddress()),
                              echoTo(peerAddress(), 1, 0), answer(kWholeReport, peerAddress())})},
      {"echo6", runOf({open6, served(record(kConnect, 0, address6(kLoopback6))), echo6To({}),
                       answer6(kReply, kLoopback6)})},
      {"echo6_to", runOf({open6, echo6To(kLoopback6), answer6(kReply, kLoopback6),
                          answer6(kReply, kLoopback6)})},
      {"echo6_reports", runOf({open6, echo6To(peer6()), answer6(kShortReport, peer6()),
                               echo6To(peer6()), answer6(kWholeReport, peer6())})},
      {"listeners",
       runOf({open(1), open(2), open(3), open(4, true), served(record(kBind, kLoopback, {}, 3)),
              served(record(kConnect, peerAddress(), {}, 2)), echoTo(kLoopback),
              answer(kReply, kLoopback)})},
      {"wrong_family", runOf({open4, open(2, true), echo6To(kLoopback6), echoTo(kLoopback, 2),
                              served(record(kBind, 0, address6(kLoopback6)))})},
      {"refused_channels",
       runOf({served(record(kOpen, 0, {})), served(record(kOpen, 0, {}), kStream),
              served(record(kOpen, 0, {}), kControlItself),
              served(record(kOpen, 0, {}), kControlPeer), open4,
              served(record(kOpen, 0, {}, 2), kHeldPeer), served(record(kOpen, 0, {}, 3), kPipe),
              served(record(kOpen, 0, {}, 4), kDatagramSocket),
              served(record(kOpen, 0, {}, 5), kFreshChannel | kSecondDescriptor),
              served(record(kOpen, 0, {}, 6), kFreshChannel | kThroughChannel),
              served(record(kBind, 0, {}), kFreshChannel | kThroughChannel), open4})},
      {"refused_requests",
       runOf({open4, served(record(kBind, 0, {}, 9)), served(record(0x7F, 0, {})),
              served(record(kResult, 0, {})), served({}), served({}, kThroughChannel),
              served(cut(bind, kHeaderSize - 1)), echoTo(ipv4(10, 0, 0, 255)),
              echoTo(ipv4(255, 255, 255, 255)), echoTo(0), echoTo(kLoopback, 1, kMaxEchoData + 1),
              served(record(kConnect, ipv4(224, 0, 0, 1), {}))})},
      {"endpoints_full", opens},
      {"rate", runOf({open4, times(kBurst + 1, echoTo(kLoopback))})},
      {"hang_up", runOf({open(1), open(2), open(3, true), Bytes{kChannel, 0, 0}, served(bind),
                         served(record(kBind, kLoopback, {}, 2)), Bytes{kChannel, 0, 1},
                         Bytes{kChannel, 1, 7}, open(1)})},
      {"strays", runOf({open4, open(2, true), strays})},
  };
}

}  // namespace seeds

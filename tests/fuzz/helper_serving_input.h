// The input of fuzz_helper_serving, shared with the seed maker: a run of
// operations on one dispatcher, each a code byte (taken modulo kOperations)
// and its arguments. An input cut short ends where it is cut.
//
//   kServeRecord    1 pass (below), 2 length n (big endian), n bytes: one
//                   record of the control channel, served
//   kRelayDatagram  2 length n, n bytes: an IPv4 datagram as the raw socket
//                   reads it, relayed
//   kAnswer         1 form, 4 address, 1 cut, 1 at, 1 flip: an answer to
//                   the last IPv4 request the dispatcher sent, relayed
//   kRelayMessage6  2 length n, n bytes: an ICMPv6 message from ::1, relayed
//   kAnswer6        1 form, 16 address, 1 cut, 1 at, 1 flip: the same for
//                   IPv6
//   kChannel        1 endpoint (an index among the open ones), 1 what: the
//                   client hangs up its data channel (even) or writes into
//                   it a record carrying a descriptor (odd), and the
//                   channels are served
//
// A request carries a nonce that nobody can foresee, so the answers are
// made from the request itself: form 0 a reply from `address`, 1 a time
// exceeded report quoting the request sent to `address` as far as its
// first 8 bytes, 2 an unreachable report quoting all of it. Then `cut`
// bytes are taken off its end and the byte at `at` (modulo the length) is
// xored with `flip`.
//
// The interfaces the dispatcher sees: loopback (127.0.0.1/8, ::1) and one
// link with kLocal (10.0.0.1/24) and kLocal6 (fd13:0:1::2/64).
#pragma once

#include <cstdint>

namespace helper_serving_input {

enum Operation : uint8_t {
  kServeRecord,
  kRelayDatagram,
  kAnswer,
  kRelayMessage6,
  kAnswer6,
  kChannel,
  kOperations
};

// What a record carries besides its bytes (the low three bits), and how it
// comes: served as read (by default) or written into the control channel
// and read from there, which a second descriptor implies.
enum Pass : uint8_t {
  kNothing,
  kFreshChannel,  // a new SOCK_SEQPACKET pair's end: the one to open with
  kStream,
  kControlItself,
  kControlPeer,
  kHeldPeer,  // the client's end of the newest endpoint's data channel
  kPipe,
  kDatagramSocket,
};
constexpr uint8_t kPassMask = 0x07;
constexpr uint8_t kThroughChannel = 0x08;
constexpr uint8_t kSecondDescriptor = 0x10;

enum Form : uint8_t { kReply, kShortReport, kWholeReport, kForms };

}  // namespace helper_serving_input

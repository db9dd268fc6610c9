// The channel between Netsonde and netsonde-icmp-helper, the small program
// that holds CAP_NET_RAW (as a file capability) where the GUI may open
// neither a raw nor an unprivileged ICMP socket.
//
// The GUI starts one helper per ICMP endpoint with two SOCK_SEQPACKET
// socketpairs: the control channel on the helper's descriptor 3 and the data
// channel on descriptor 4. The helper exits as soon as either reaches EOF.
//
// Every record on either channel is one message:
//
//   offset size  field
//   0      1     version, kVersion
//   1      1     kind (below)
//   2      2     payload length, big endian; must equal record length - 8
//   4      4     argument: an IPv4 address in network order, or a 32-bit
//                integer in host order (both ends run on the same machine)
//   8      n     payload
//
// Control channel, GUI to helper; each request gets one kResult back:
//   kBind     argument = local address; no payload
//   kConnect  argument = peer address; no payload
//   kSetTtl   argument = time to live, 1..255; no payload
//   kSend     argument = 0; payload = an ICMP echo request (type 8, code 0,
//             8..kMaxEchoMessage bytes) for the connected peer
//   kSendTo   argument = destination; payload as for kSend
// Control channel, helper to GUI:
//   kReady    once at start: argument 0, or -errno if the helper has no raw
//             socket (it then exits)
//   kResult   argument = 0 or the bytes sent on success, -errno on failure;
//             a request that breaks these rules gets -EINVAL
// Data channel, helper to GUI only:
//   kDatagram payload = one whole IPv4 datagram: an echo reply, or a
//             time-exceeded or destination-unreachable report that quotes
//             an ICMP echo request
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::helper {

constexpr uint8_t kVersion = 1;
constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxEchoMessage = 2048;
constexpr int kControlFd = 3;
constexpr int kDataFd = 4;
constexpr const char* kExecutableName = "netsonde-icmp-helper";

enum Kind : uint8_t {
  kBind = 1,
  kConnect = 2,
  kSetTtl = 3,
  kSend = 4,
  kSendTo = 5,
  kReady = 0x80,
  kResult = 0x81,
  kDatagram = 0x82,
};

struct Message {
  uint8_t kind = 0;
  uint32_t argument = 0;
  const uint8_t* payload = nullptr;
  size_t payloadLen = 0;
};

// Writes one message; returns its length, or 0 if it does not fit in `cap`
// or the payload is longer than the length field can say.
size_t encode(uint8_t kind, uint32_t argument, const uint8_t* payload, size_t payloadLen,
              uint8_t* out, size_t cap);

// Splits one received record; nullopt unless version and length agree.
std::optional<Message> decode(const uint8_t* record, size_t len);

// What the helper accepts from the GUI: a well-formed request of a known
// kind that obeys the rules above. Everything else is refused.
std::optional<Message> validateRequest(const uint8_t* record, size_t len);

// What the GUI accepts from the helper's data channel: a kDatagram message
// whose payload is a structurally sound IPv4 ICMP datagram.
std::optional<Message> validateDatagram(const uint8_t* record, size_t len);

}  // namespace platform::helper

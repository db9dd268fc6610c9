// The channel between Netsonde and netsonde-icmp-helper, the small program
// that holds CAP_NET_RAW (as a file capability) where the GUI may open
// neither a raw nor an unprivileged ICMP socket.
//
// Any user may start the helper, so it serves its own probes only: it builds
// every echo request itself, under an identifier of its own, and hands back
// nothing but the answers to requests it sent (the limits below).
//
// One helper serves every ICMP endpoint of one Netsonde process. The GUI
// starts it with one SOCK_SEQPACKET socketpair, the control channel, on the
// helper's descriptor 3; the helper exits when that channel reaches EOF.
// Each endpoint has a data channel of its own, a SOCK_SEQPACKET socket that
// the GUI hands over when it opens the endpoint; closing its end closes the
// endpoint.
//
// Every record on any channel is one message:
//
//   offset size  field
//   0      1     version, kVersion
//   1      1     kind (below)
//   2      2     payload length, big endian; must equal record length - 12
//   4      2     endpoint, chosen by the GUI, never 0 (0 in kReady)
//   6      2     tag: the GUI numbers its requests, a kResult repeats it
//   8      4     argument: an IPv4 address in network order, or a 32-bit
//                integer in host order (both ends run on the same machine)
//   12     n     payload
//
// An IPv6 address travels in a payload, as 20 bytes: the 16 bytes of the
// address, then its zone (the interface index of a link-local address, 0
// for none) as a 32-bit integer in host order.
//
// Control channel, GUI to helper; each request gets one kResult back,
// but an echo that asks for its result on the data channel:
//   kOpen     a new endpoint; no payload; argument 0 for an IPv4 endpoint,
//             AF_INET6 for an IPv6 one; the record carries exactly one
//             descriptor (SCM_RIGHTS): the endpoint's data channel
//   kBind     IPv4: argument = local address of the endpoint (0: any), no
//             payload; IPv6: argument 0, payload = the address (:: for any)
//   kConnect  IPv4: argument = peer address, no payload; IPv6: argument 0,
//             payload = the address
//   kEcho     argument = destination, or 0 for the connected peer; payload:
//               0 1 time to live, 1..255, or 0 for the system's default
//               1 1 flags: 0, or kResultOnData: no kResult on the control
//                   channel; a failure comes on the endpoint's data
//                   channel instead, and a success only as its answers
//               2 2 identifier \  what the endpoint's own request carried:
//               4 2 sequence   /  its answers come back with these
//               6 n data, at most kMaxEchoData bytes
//             the helper sends 8 + n + 8 bytes of ICMP under its own
//             identifier and sequence number, the data followed by a nonce
//             of its own (echo_nonce.h), with a checksum of its own making;
//             its kResult counts the 8 + n bytes of the endpoint's request
//   kEcho6    the same for an IPv6 endpoint: argument 0; payload = the
//             destination (all zero: the connected peer), then the payload
//             of kEcho, the time to live being the hop limit; the kernel
//             makes the ICMPv6 checksum
// Control channel, helper to GUI:
//   kReady    once at start: argument 0, or -errno if the helper will not
//             serve (it then exits): the error of its raw socket, -ENOBUFS
//             when its user runs as many helpers as allowed already
//   kResult   argument = 0 or the bytes sent on success, -errno on failure:
//             -EINVAL  a request that breaks these rules
//             -EACCES  a destination that is not unicast
//                      (isRefusedDestination, isRefusedDestination6)
//             -EAGAIN  more echo requests than the rate allows: not sent
//             -EMFILE  more than kMaxEndpoints endpoints
//             -EBADF   an endpoint number the helper does not know
//             -EADDRNOTAVAIL  a bind to an address that is no single host
//             -EDESTADDRREQ   an echo without destination on an endpoint
//                      that is not connected
//             -EAFNOSUPPORT   a request of the other family than the
//                      endpoint's, or an IPv6 endpoint where the helper
//                      has no IPv6 socket
//             or the errno of the socket call that failed
// Data channel of an endpoint, helper to GUI only:
//   kDatagram payload = one whole IPv4 datagram as a raw socket bound and
//             connected like the endpoint would receive it: an echo reply to
//             one of the window's requests, or a time-exceeded or unreachable
//             report quoting one, with the identifier and sequence number
//             put back to what the endpoint sent
//   kDatagram6 the same for an IPv6 endpoint: payload = the address that
//             sent it, then the ICMPv6 message alone, as a raw ICMPv6 socket
//             gives it
//   kResult   the failure of an echo sent with kResultOnData: the tag of
//             its request, argument = -errno as on the control channel
//             (never 0: a success sends no record), no payload
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::helper {

constexpr uint8_t kVersion = 4;
constexpr size_t kHeaderSize = 12;
constexpr size_t kEchoPrefix = 6;
constexpr size_t kAddress6Size = 20;
constexpr int kControlFd = 3;
constexpr const char* kExecutableName = "netsonde-icmp-helper";

// The helper's limits, with their reasons.
//
// Echo data: the pages send 20 bytes at most; 64 leave room for any probe
// and make the helper no amplifier.
constexpr size_t kMaxEchoData = 64;
// Rate, for both families together: far above what a window needs (a trace sends at most 26 probes
// in a row, so a burst of 30 never holds one back; a ping sends four) and far below a flood, which
// the system's ping refuses users without privilege.
constexpr int kRatePerSecond = 100;
constexpr int kBurst = 30;
// Match window: an answer may come late, but none comes after a minute; a
// report of a later time only quotes what somebody else sent.
constexpr std::chrono::seconds kMatchWindow{60};
// Identifiers: each helper draws one at random, with a random first sequence
// number, and holds it with a ping socket where it may (identity.h); both
// families share them. Its sequence numbers count through all 16 bits, for
// both families together: at the highest rate a number comes round again
// after 655 s, far outside the match window, so within the window
// (identifier, sequence) names one request alone.
constexpr uint32_t kSequenceSpace = 65536;
static_assert(kRatePerSecond * kMatchWindow.count() + kBurst < kSequenceSpace);
// Endpoints one helper serves: a window needs three at once (a trace's two
// and the echo service); the rest is headroom, and a bound on the helper.
constexpr size_t kMaxEndpoints = 64;
// The largest record either side reads.
constexpr size_t kMaxRecord = kHeaderSize + 4096;
// The flag of an echo whose result goes on the data channel.
constexpr uint8_t kResultOnData = 1;

enum Kind : uint8_t {
  kOpen = 1,
  kBind = 2,
  kConnect = 3,
  kEcho = 4,
  kEcho6 = 5,
  kReady = 0x80,
  kResult = 0x81,
  kDatagram = 0x82,
  kDatagram6 = 0x83,
};

struct Message {
  uint8_t kind = 0;
  uint16_t endpoint = 0;
  uint16_t tag = 0;
  uint32_t argument = 0;
  const uint8_t* payload = nullptr;
  size_t payloadLen = 0;
};

// Writes one message; returns its length, or 0 if it does not fit in `cap`
// or the payload is longer than the length field can say.
size_t encode(const Message& m, uint8_t* out, size_t cap);

// Splits one received record; nullopt unless version and length agree.
std::optional<Message> decode(const uint8_t* record, size_t len);

// What the helper accepts from the GUI: a well-formed request of a known
// kind that obeys the rules above. Everything else is refused.
std::optional<Message> validateRequest(const uint8_t* record, size_t len);

// What the GUI accepts from an endpoint's data channel: a kDatagram message
// whose payload is a structurally sound IPv4 ICMP datagram, a kDatagram6
// message whose ICMPv6 message is an echo reply or an error quoting an echo
// request, or a kResult without payload whose argument is an errno below 0.
std::optional<Message> validateDatagram(const uint8_t* record, size_t len);

// An IPv6 address as a payload carries it.
struct Address6 {
  uint8_t bytes[16] = {};
  uint32_t zone = 0;
};
void writeAddress6(const Address6& a, uint8_t* out);
Address6 readAddress6(const uint8_t* in);

// The parts of a validated kEcho or kEcho6 payload.
struct EchoOrder {
  uint8_t ttl = 0;
  bool resultOnData = false;
  uint16_t identifier = 0;
  uint16_t sequence = 0;
  const uint8_t* data = nullptr;
  size_t dataLen = 0;
};
EchoOrder echoOrder(const Message& echo);

// Destinations the helper never sends to: 0.0.0.0/8, the limited broadcast,
// multicast (224/4) and reserved (240/4) addresses, and any of the
// `broadcasts` (the directed broadcast addresses of the interfaces).
// Addresses in network order. Loopback is unicast and stays allowed.
bool isRefusedDestination(uint32_t address, const uint32_t* broadcasts, size_t count);

// IPv6 destinations the helper never sends to: the unspecified address ::,
// multicast (ff00::/8), and IPv4-mapped addresses (::ffff:0:0/96), which
// would take an IPv4 destination past the IPv4 checks.
bool isRefusedDestination6(const uint8_t* address);

}  // namespace platform::helper

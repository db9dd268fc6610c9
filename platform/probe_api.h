// Non-blocking path probes: ICMP echo, UDP and TCP SYN with a hop limit,
// for a caller that runs on one thread and polls the descriptors it is
// given. Nothing here blocks: send() queues or sends at once, readReady()
// takes what the kernel already holds.
//
// Only our own answers come back. An answer counts only when it matches a
// probe of this prober that is still under way: its identifier or ports,
// its sequence, and whatever else the kind can check. Anything else is
// read and dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace platform {

enum class ProbeKind : uint8_t { IcmpEcho, Udp, TcpSyn };

// An address of either family, as the probes need it. `zone` is the
// interface index of a link-local IPv6 address, 0 elsewhere.
struct ProbeAddress {
  int family = 0;  // AF_INET_ or AF_INET6_ (the layer's numbers); 0 for none
  uint8_t bytes[16] = {};
  uint32_t zone = 0;
};

struct ProbeRequest {
  ProbeKind kind = ProbeKind::IcmpEcho;
  ProbeAddress destination;
  int hopLimit = 64;
  // What the path's hashing sees: the source port for UDP and TCP, the ICMP
  // identifier's low bits for echo. Probes with the same flow follow the
  // same path where routers hash on the five-tuple. 0: for UDP, the port
  // the prober holds for its life; for TCP, one of the kernel's per probe
  // (a handshake's ports must be its own). Echo probes leave under their
  // endpoint's identifier, whatever the flow.
  uint16_t flow = 0;
  // The destination port, for UDP and TCP.
  uint16_t port = 0;
  // The whole IP packet's size in bytes; 0 for the kind's smallest.
  uint16_t size = 0;
  bool dontFragment = false;
  // Handed back with the answer; the caller's own.
  uint64_t token = 0;
};

enum class ProbeOutcome : uint8_t {
  Reached,              // the destination answered: echo reply, port unreachable
                        // for UDP, SYN-ACK or reset for TCP
  TimeExceeded,         // a router on the way
  Unreachable,          // a router or the destination refused it (other codes)
  FragmentationNeeded,  // too big for a link on the way; `mtu` says how big
  SendFailed,           // it never left, or it went with the ICMP helper that
                        // ended (EPIPE); `error` holds the errno
  Cancelled,            // never reported: cancelled probes give no answer
};

struct ProbeAnswer {
  uint64_t token = 0;
  ProbeOutcome outcome = ProbeOutcome::SendFailed;
  ProbeAddress source;   // who answered
  int64_t rttUs = 0;     // from kernel time stamps where the socket gives them
  uint32_t mtu = 0;      // with FragmentationNeeded
  uint8_t icmpType = 0;  // as reported, for Unreachable
  uint8_t icmpCode = 0;
  int error = 0;            // with SendFailed
  bool tcpRefused = false;  // Reached by a TCP reset rather than a SYN-ACK
};

// A descriptor to watch and what for. A connecting TCP socket is watched
// for writing, which its handshake's end makes it; everything else for
// reading. An error (POLLERR, the error queue) counts as ready either way.
struct ProbeFd {
  int fd = -1;
  bool write = false;
};

// How often the process's ICMP helper ended without being asked to, and
// how often a new one was started in its place.
struct HelperEndings {
  uint64_t ended = 0;
  uint64_t restarted = 0;
};

class Prober {
 public:
  virtual ~Prober() = default;

  // What to poll; it changes only after send(), readReady() or cancel().
  virtual std::vector<ProbeFd> pollFds() const = 0;

  // Sends now, or fails at once. Returns 0 when the probe left, else an
  // errno, and then no answer ever comes for it: a probe that did not leave
  // is never reported as lost. All probers of the process share one pace,
  // 100 probes a second in bursts of 30 (the ICMP helper's); past it send()
  // returns EWOULDBLOCK and the caller tries again later. Other refusals:
  // EINVAL (another kind, a hop limit outside 1..255, port 0 for UDP or
  // TCP), EAFNOSUPPORT (another family), EEXIST (the token is under way),
  // EADDRINUSE (a UDP probe of the same flow, destination and port is under
  // way, whose reports could not be told apart), ENOBUFS (256 under way).
  // A probe that nobody answers or cancels is forgotten a minute after it
  // left.
  virtual int send(const ProbeRequest& request) = 0;

  // Every answer the kernel already holds, in any order. Never blocks.
  virtual std::vector<ProbeAnswer> readReady() = 0;

  // Forgets the probe: an answer to it that comes later is dropped.
  virtual void cancel(uint64_t token) = 0;
  virtual void cancelAll() = 0;

  // The ends of the ICMP helper that served this prober, since it opened.
  // A probe under way at such an end is answered SendFailed with EPIPE: it
  // went with the helper, it was not lost on the way. A prober that needs
  // no helper has none.
  virtual HelperEndings helperEndings() const { return {}; }
};

class ProbeApi {
 public:
  virtual ~ProbeApi() = default;
  // A prober of `kind` for `family`, or nullptr with *error set (EACCES
  // where ICMP is refused to this user, for example).
  virtual std::unique_ptr<Prober> openProber(ProbeKind kind, int family, int* error) = 0;
};

}  // namespace platform

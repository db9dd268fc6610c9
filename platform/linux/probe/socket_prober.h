// UDP and TCP SYN probes without privilege, over IPv4 and IPv6.
//
// Each probe has a socket of its own, connected to the destination and its
// port, with the probe's hop limit and IP_RECVERR (IPV6_RECVERR): the
// kernel then queues on that socket exactly the routers' reports that
// quote its ports, and for TCP only those that quote its sequence, so a
// report matches its probe by the socket it comes on. What a socket holds
// after its probe is answered or cancelled is dropped with the socket.
//
// UDP: the destination answers with a port unreachable (or with data, where
// something listens). A probe of flow 0 leaves from the prober's own port,
// which a socket of the prober holds for its life; other flows name the
// source port. Several probes of one flow and destination port may not be
// under way at once: the kernel could not tell their reports apart
// (EADDRINUSE); vary the destination port instead, as traceroute does.
//
// TCP: a non-blocking connect. The destination's SYN-ACK ends the handshake
// and the connection is reset at once (SO_LINGER 0), never left open; its
// reset counts as reached too. A probe of flow 0 leaves from a port of the
// kernel's choosing, since a handshake's ports must be its own. `size` and
// `dontFragment` do not apply to a SYN.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "platform/probe_api.h"

namespace platform {

class SocketProber : public Prober {
 public:
  using Clock = std::chrono::steady_clock;
  // A probe nobody cancels is forgotten this long after it left, so that
  // its socket does not stay for ever.
  static constexpr std::chrono::seconds kLongestWait{60};
  static constexpr size_t kMostUnderWay = 256;

  // kind is Udp or TcpSyn; nullptr with *error set otherwise.
  static std::unique_ptr<Prober> open(ProbeKind kind, int family, int* error);
  ~SocketProber() override;
  SocketProber(const SocketProber&) = delete;
  SocketProber& operator=(const SocketProber&) = delete;

  std::vector<ProbeFd> pollFds() const override;
  int send(const ProbeRequest& request) override;
  std::vector<ProbeAnswer> readReady() override;
  void cancel(uint64_t token) override;
  void cancelAll() override;

 private:
  struct UnderWay {
    int fd = -1;
    ProbeRequest request;
    Clock::time_point sentAt;
    int64_t sentNs = 0;                // our clock, just before it left
    std::optional<int64_t> leftNs;     // the kernel's stamp of its leaving
    std::optional<ProbeAnswer> early;  // a handshake that ended in connect()
  };

  SocketProber(ProbeKind kind, int family, int ownPortFd, uint16_t ownPort);
  int check(const ProbeRequest& request) const;
  int openSocket(const ProbeRequest& request, int* fd) const;
  int start(UnderWay& probe);
  std::optional<ProbeAnswer> answerOf(UnderWay& probe);
  std::optional<ProbeAnswer> handshakeEnd(UnderWay& probe);
  void finish(UnderWay& probe, ProbeAnswer& answer, std::optional<int64_t> arrivedNs) const;
  void close(UnderWay& probe) const;
  void forgetExpired(Clock::time_point now);

  ProbeKind kind_;
  int family_;
  int ownPortFd_;
  uint16_t ownPort_;
  std::vector<UnderWay> underWay_;
};

}  // namespace platform

// What a raw-socket run does differently for the peer's address family: the
// socket it opens, the header its byte counts take in, how it reaches the
// peer and how it reads an answer. The runs know the family through this
// alone; IPv4 keeps its calls exactly (its own address bound, recv, the
// source read from the datagram's header).
#pragma once

#include <cstdint>
#include <string>

#include "net/main_state.h"
#include "platform/socket_api.h"

namespace net {

class PeerFamily {
 public:
  // The family of state.PeerSockAddr; anything but IPv6 is the IPv4 of PeerIP.
  explicit PeerFamily(const MainState& state);

  bool ipv6() const { return ipv6_; }
  int32_t af() const;
  int32_t protocol() const;
  // Counts of bytes on the wire take the IP header in: 20 or 40.
  int32_t headerSize() const;
  int16_t echoRequestType() const;

  // IPv4: PeerAddr and LocalAddr from PeerIP and OwnIP. IPv6 needs neither.
  void prepareAddresses(MainState& state) const;
  // IPv4 binds to the own address; IPv6 leaves the source to the kernel.
  void bindLocal(platform::SocketApi& sockets, MainState& state, platform::SOCKET s) const;
  int32_t connectPeer(platform::SocketApi& sockets, MainState& state, platform::SOCKET s) const;
  int32_t setHopLimit(platform::SocketApi& sockets, platform::SOCKET s, const int32_t& hops) const;

  // One datagram as the counts take it: its length with the IP header, or
  // the failed read's -1 as it is.
  int32_t receive(platform::SocketApi& sockets, platform::SOCKET s, void* area, int32_t size) const;

  // A trace's answer: one datagram into `area`, its count as receive()
  // gives it, and the text of the address it came from. A failed read names
  // the source of the last datagram read into the area (none yet: the
  // family's zero address).
  struct Answer {
    int32_t count;
    std::string from;
  };
  Answer receiveAnswer(platform::SocketApi& sockets, platform::SOCKET s, uint8_t* area,
                       int32_t size);

  // Whether a datagram of `count` bytes in `area`, as receive() counted
  // it, is a destination-unreachable report.
  bool isUnreachable(const uint8_t* area, int32_t count) const;

 private:
  bool ipv6_;
  platform::SockAddrInet lastSource_{};
};

}  // namespace net

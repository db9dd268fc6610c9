/*
 * Hides the difference between IPv4 and IPv6 raw sockets from the runs: the family is fixed once
 * from PeerSockAddr and the calls branch on it. For IPv4, prepareAddresses() must come before
 * bindLocal() and connectPeer(), which read the addresses it fills. Byte counts take in the IP
 * header for both families, so callers can compare lengths without knowing which one is in use.
 */
#include "net/runs/probe_family.h"

#include <cstring>

#include "net/echo_request.h"
#include "net/host_resolution.h"
#include "net/socket_address.h"

namespace net {
namespace {

using namespace platform;

constexpr int kIpv4SourceOffset = 12;
constexpr int16_t kEchoRequest = 8;
constexpr int16_t kEchoRequest6 = 128;
constexpr uint8_t kUnreachable = 3;
constexpr uint8_t kUnreachable6 = 1;

}  // namespace

PeerFamily::PeerFamily(const MainState& state) : ipv6_(state.PeerSockAddr.si_family == AF_INET6_) {
  lastSource_.si_family = static_cast<int16_t>(ipv6_ ? AF_INET6_ : AF_INET_);
}

int32_t PeerFamily::af() const { return ipv6_ ? AF_INET6_ : AF_INET_; }
int32_t PeerFamily::protocol() const { return ipv6_ ? IPPROTO_ICMPV6_ : IPPROTO_ICMP_; }
int32_t PeerFamily::headerSize() const { return ipv6_ ? kIpv6HeaderSize : kIpv4HeaderSize; }
int16_t PeerFamily::echoRequestType() const { return ipv6_ ? kEchoRequest6 : kEchoRequest; }

void PeerFamily::prepareAddresses(MainState& state) const {
  if (ipv6_) return;
  state.PeerAddr = ipv4Address(state.PeerIP);
  state.PeerAddrLen = sizeof(SockAddrIn);
  state.LocalAddr = ipv4Address(state.OwnIP);
  state.LocalAddrLen = sizeof(SockAddrIn);
}

void PeerFamily::bindLocal(SocketApi& sockets, MainState& state, SOCKET s) const {
  if (!ipv6_) state.LastResult = sockets.bind(s, &state.LocalAddr, state.LocalAddrLen);
}

int32_t PeerFamily::connectPeer(SocketApi& sockets, MainState& state, SOCKET s) const {
  if (ipv6_) return sockets.connect6(s, &state.PeerSockAddr.Ipv6, sizeof(SockAddrIn6));
  return sockets.connect(s, &state.PeerAddr, state.PeerAddrLen);
}

int32_t PeerFamily::setHopLimit(SocketApi& sockets, SOCKET s, const int32_t& hops) const {
  if (ipv6_) return sockets.setsockopt(s, IPPROTO_IPV6_, IPV6_UNICAST_HOPS_, &hops, sizeof hops);
  return sockets.setsockopt(s, IPPROTO_IP_, IP_TTL_, &hops, sizeof hops);
}

int32_t PeerFamily::receive(SocketApi& sockets, SOCKET s, void* area, int32_t size) const {
  const int32_t n = sockets.recv(s, area, size, 0);
  // A raw IPv4 socket hands the header over with the message; ICMPv6 does not.
  return ipv6_ && n >= 0 ? n + kIpv6HeaderSize : n;
}

PeerFamily::Answer PeerFamily::receiveAnswer(SocketApi& sockets, SOCKET s, uint8_t* area,
                                             int32_t size) {
  if (!ipv6_) {
    const int32_t n = sockets.recv(s, area, size, 0);
    uint32_t source = 0;
    // IPv4 reads the source out of the header in `area`, so after a failed read it still names the
    // datagram before, as long as the caller passes the same area.
    std::memcpy(&source, area + kIpv4SourceOffset, sizeof source);
    return {n, GetMyIPAddr(source)};
  }
  SockAddrInet from{};
  int32_t fromLength = sizeof from;
  const int32_t n = sockets.recvfrom(s, area, size, 0, &from, &fromLength);
  // Only a good read replaces lastSource_, so a failure reports the previous sender or the zero
  // address.
  if (n >= 0 && from.si_family == AF_INET6_) lastSource_ = from;
  return {n >= 0 ? n + kIpv6HeaderSize : n, inet_ntop(AF_INET6_, lastSource_.Ipv6.sin6_addr)};
}

bool PeerFamily::isUnreachable(const uint8_t* area, int32_t count) const {
  // An ICMPv6 area starts at the message itself, so the type is byte 0 although the count has 40
  // added; a count above 40 means at least one byte was read.
  if (ipv6_) return count > kIpv6HeaderSize && area[0] == kUnreachable6;
  if (count < kIpv4HeaderSize) return false;
  // The low four bits give the header length in 32-bit words: 0x45 gives 5 * 4 = 20, so the ICMP
  // type is at area[20]; with options, 0x46 moves it to area[24].
  const int32_t headerLength = (area[0] & 0x0F) * 4;
  return headerLength >= kIpv4HeaderSize && count > headerLength &&
         area[headerLength] == kUnreachable;
}

}  // namespace net

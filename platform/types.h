// Records of the sockets calling contract, laid out byte for byte as the
// callers expect them. Pointers inside reply areas are native pointers that
// point back into the caller's area.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using SOCKET = int32_t;
using HWND = uintptr_t;
using HANDLE = uintptr_t;

constexpr SOCKET INVALID_SOCKET = -1;
constexpr int32_t SOCKET_ERROR = -1;
constexpr int kSetSize = 64;

// Address family, socket types and protocols in the contract's numbering.
constexpr int32_t AF_INET_ = 2;
constexpr int32_t SOCK_STREAM_ = 1;
constexpr int32_t SOCK_RAW_ = 3;
constexpr int32_t IPPROTO_ICMP_ = 1;
constexpr int32_t IPPROTO_TCP_ = 6;
// IPv6, as the later version of the sockets layer numbers it.
constexpr int32_t AF_INET6_ = 23;
constexpr int32_t IPPROTO_IPV6_ = 41;
constexpr int32_t IPPROTO_ICMPV6_ = 58;

// Option levels and names as the callers pass them.
constexpr int32_t SOL_SOCKET_ = 0xFFFF;
constexpr int32_t SO_REUSEADDR_ = 4;
constexpr int32_t IPPROTO_IP_ = 0;
constexpr int32_t IP_TTL_ = 4;
constexpr int32_t IPV6_UNICAST_HOPS_ = 4;  // at level IPPROTO_IPV6_

constexpr uint32_t PM_REMOVE_ = 1;

struct WSADATA {
  uint16_t wVersion;
  uint16_t wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
  uint16_t iMaxSockets;
  uint16_t iMaxUdpDg;
  uint32_t lpVendorInfo;
};

// Descriptor set: a 16-bit count in the low half of a 32-bit word, then the
// handles in the order they were added.
struct SocketSet {
  int16_t count;
  int16_t countHigh;
  SOCKET handles[kSetSize];
};
static_assert(sizeof(SocketSet) == 4 + 4 * kSetSize);

struct SockAddrIn {
  int16_t sin_family;
  uint16_t sin_port;    // network byte order
  uint8_t sin_addr[4];  // network byte order
  uint8_t sin_zero[8];
};
static_assert(sizeof(SockAddrIn) == 16);

struct SockAddrIn6 {
  int16_t sin6_family;
  uint16_t sin6_port;  // network byte order
  uint32_t sin6_flowinfo;
  uint8_t sin6_addr[16];
  uint32_t sin6_scope_id;  // the interface of a link-local address, else 0
};
static_assert(sizeof(SockAddrIn6) == 28);

// A socket address of either family, told apart by its first field.
union SockAddrInet {
  SockAddrIn Ipv4;
  SockAddrIn6 Ipv6;
  int16_t si_family;
};
static_assert(sizeof(SockAddrInet) == 28);

struct TimeVal {
  int32_t tv_sec;
  int32_t tv_usec;
};

struct HostEnt {
  char* h_name;
  char** h_aliases;
  int16_t h_addrtype;
  int16_t h_length;
  char** h_addr_list;
};

struct ServEnt {
  char* s_name;
  char** s_aliases;
  int16_t s_port;  // network byte order
  char* s_proto;
};

struct MSG {
  HWND hwnd;
  uint32_t message;
  uintptr_t wParam;  // task handle of the request
  intptr_t lParam;   // error in the high 16 bits, buffer length in the low 16
  uint32_t time;
  int32_t ptX;
  int32_t ptY;
};

#pragma pack(push, 1)
struct IpOptionInformation {
  uint8_t Ttl;
  uint8_t Tos;
  uint8_t Flags;
  uint8_t OptionsSize;
  uint32_t OptionsData;
};
static_assert(sizeof(IpOptionInformation) == 8);

struct IcmpEchoReply {
  uint8_t Address[4];
  uint32_t Status;
  uint32_t RoundTripTime;
  uint16_t DataSize;
  uint16_t Reserved;
  uint32_t Data;
  IpOptionInformation Options;
};
static_assert(sizeof(IcmpEchoReply) == 28);
static_assert(offsetof(IcmpEchoReply, RoundTripTime) == 8);
static_assert(offsetof(IcmpEchoReply, Options) == 20);

struct Ipv6AddressEx {
  uint16_t sin6_port;
  uint32_t sin6_flowinfo;
  uint16_t sin6_addr[8];  // the address's bytes, in network order
  uint32_t sin6_scope_id;
};
static_assert(sizeof(Ipv6AddressEx) == 26);
#pragma pack(pop)

// The first record of an IPv6 echo's reply area; the echo data follows it.
struct Icmpv6EchoReply {
  Ipv6AddressEx Address;
  uint32_t Status;
  uint32_t RoundTripTime;
};
static_assert(sizeof(Icmpv6EchoReply) == 36);
static_assert(offsetof(Icmpv6EchoReply, Status) == 28);

// What an address lookup (WSAAsyncGetAddrInfo) leaves at the start of its
// reply area: every address of the name, either family, in the resolver's
// order. The pointers point back into the area.
struct AddrInfoRecord {
  char* canonName;  // null when the reply holds no record
  int32_t count;
  SockAddrInet* addresses;
};

// Status codes of the echo service.
constexpr uint32_t IP_SUCCESS_ = 0;
constexpr uint32_t IP_DEST_NET_UNREACHABLE_ = 11002;
constexpr uint32_t IP_DEST_HOST_UNREACHABLE_ = 11003;
constexpr uint32_t IP_REQ_TIMED_OUT_ = 11010;
constexpr uint32_t IP_TTL_EXPIRED_TRANSIT_ = 11013;
constexpr uint32_t IP_GENERAL_FAILURE_ = 11050;

// Error codes in the sockets numbering that the layer itself produces.
namespace wsa {
constexpr int32_t EINTR_ = 10004;
constexpr int32_t EBADF_ = 10009;
constexpr int32_t EACCES_ = 10013;
constexpr int32_t EFAULT_ = 10014;
constexpr int32_t EINVAL_ = 10022;
constexpr int32_t EMFILE_ = 10024;
constexpr int32_t EWOULDBLOCK_ = 10035;
constexpr int32_t EINPROGRESS_ = 10036;
constexpr int32_t ENOTSOCK_ = 10038;
constexpr int32_t EMSGSIZE_ = 10040;
constexpr int32_t ENOPROTOOPT_ = 10042;
constexpr int32_t EPROTONOSUPPORT_ = 10043;
constexpr int32_t EAFNOSUPPORT_ = 10047;
constexpr int32_t EADDRINUSE_ = 10048;
constexpr int32_t EADDRNOTAVAIL_ = 10049;
constexpr int32_t ENETDOWN_ = 10050;
constexpr int32_t ENETUNREACH_ = 10051;
constexpr int32_t ECONNABORTED_ = 10053;
constexpr int32_t ECONNRESET_ = 10054;
constexpr int32_t ENOBUFS_ = 10055;
constexpr int32_t ENOTCONN_ = 10057;
constexpr int32_t ETIMEDOUT_ = 10060;
constexpr int32_t ECONNREFUSED_ = 10061;
constexpr int32_t EHOSTUNREACH_ = 10065;
constexpr int32_t VERNOTSUPPORTED_ = 10092;
constexpr int32_t NOTINITIALISED_ = 10093;
constexpr int32_t HOST_NOT_FOUND_ = 11001;
constexpr int32_t TRY_AGAIN_ = 11002;
constexpr int32_t NO_RECOVERY_ = 11003;
constexpr int32_t NO_DATA_ = 11004;
}  // namespace wsa

}  // namespace platform

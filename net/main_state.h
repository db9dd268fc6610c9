// The window's member variables, shared by every page. Flags are 16-bit
// and hold 0 or -1; results and error codes are signed 32-bit. Texts are
// 8-bit strings, as the sockets layer hands them over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

struct MainState {
  int16_t PingStop = 0;
  int32_t WaitFlag = 0;
  int32_t RequestedVersion = 0;
  platform::WSADATA WsaData{};
  int32_t LastResult = 0;
  int32_t StartupResult = 0;
  int32_t LastError = 0;
  std::string CrLf;
  int32_t SocketHandle = 0;
  int32_t ScanPort = 0;
  int16_t ScanStop = 0;
  std::string LocalHostName;
  int16_t TraceStop = 0;
  uint8_t HostAddr[4] = {};
  std::string HostText;
  std::string CopyBuf;
  platform::SockAddrIn PeerAddr{};
  platform::SockAddrIn LocalAddr{};
  int32_t LocalAddrLen = 0;
  int32_t PeerAddrLen = 0;
  platform::SocketSet ReadSet{};
  platform::SocketSet WriteSet{};
  platform::SocketSet ExceptSet{};
  platform::TimeVal SelectTimeout{};
  std::string RecvBuf;
  std::string OwnIP;
  uint32_t LookupMsg = 0;
  platform::MSG LookupMsgRec{};
  alignas(alignof(void*)) char HostReply[1024] = {};
  std::string PeerName;
  std::string PeerAlias;
  std::string PeerIP;
  // The address a run uses, of either family; PeerIP is its text.
  platform::SockAddrInet PeerSockAddr{};
  // The name's other addresses, in the order the lookup page lists them.
  std::vector<platform::SockAddrInet> PeerOtherAddrs;
};

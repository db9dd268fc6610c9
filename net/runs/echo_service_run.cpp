/*
 * Sends ICMP echoes through the platform's echo service and turns each reply record into an
 * EchoOutcome. The constructor opens a handle for the peer's address family and stores the
 * destination; each send() then clears the one reply area, makes the call and passes its return
 * value, the last error and the record to decodeEchoOutcome. That function keeps no state of its
 * own, so it can be run on any record. A caller checks opened() before the first send().
 */
#include "net/runs/echo_service_run.h"

#include <cstddef>
#include <cstring>

namespace net {
namespace {

using namespace platform;

constexpr uint32_t kFirstServiceStatus = 11000;
constexpr uint32_t kLastServiceStatus = 11999;
constexpr uint32_t kDestPortUnreachable = 11005;
constexpr uint32_t kBadRoute = 11012;
constexpr uint32_t kDestUnreachable = 11040;  // IPv6, no finer reason given
constexpr int32_t kIcmpHeader = 8;

bool isServiceStatus(uint32_t code) {
  return code >= kFirstServiceStatus && code <= kLastServiceStatus;
}

// Copies the value out of the raw record, so the offset need not be aligned for T. The caller must
// see to it that offset plus the size of T stays inside the record.
template <class T>
T field(const uint8_t* record, size_t offset) {
  T v{};
  std::memcpy(&v, record + offset, sizeof v);
  return v;
}

}  // namespace

EchoOutcome decodeEchoOutcome(uint32_t returned, int32_t lastError, const uint8_t* reply,
                              bool ipv6) {
  EchoOutcome o;
  // The status is read before `returned` is looked at, so `reply` must point to a readable record
  // even when no answer came.
  const uint32_t status = ipv6 ? field<uint32_t>(reply, offsetof(Icmpv6EchoReply, Status))
                               : field<uint32_t>(reply, offsetof(IcmpEchoReply, Status));
  if (returned == 0) {
    // The layer's error says why; a layer that left none has at least its
    // record's status.
    uint32_t code = static_cast<uint32_t>(lastError);
    // With no error and a zeroed record, status 0 lies outside 11000 to 11999, so the code becomes
    // the general failure and the outcome is Failed.
    if (lastError == 0) code = isServiceStatus(status) ? status : IP_GENERAL_FAILURE_;
    // The time-out is a status of the service too, so it must be tested before the range check,
    // which would turn it into Failed.
    if (code == IP_REQ_TIMED_OUT_) {
      o.kind = EchoOutcome::TimedOut;
    } else if (isServiceStatus(code)) {
      o.kind = EchoOutcome::Failed;
      o.status = code;
    } else {
      // A code such as 10013 lands here, below the service's range.
      o.kind = EchoOutcome::LayerError;
      o.error = lastError;
    }
    return o;
  }

  o.kind = EchoOutcome::Answered;
  o.status = status;
  if (ipv6) {
    o.from = inet_ntop(AF_INET6_, reply + offsetof(Icmpv6EchoReply, Address.sin6_addr));
    o.roundTrip = field<uint32_t>(reply, offsetof(Icmpv6EchoReply, RoundTripTime));
    o.fromDestination = status == IP_SUCCESS_;
  } else {
    const uint8_t* a = reply + offsetof(IcmpEchoReply, Address);
    o.from = std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
             std::to_string(a[3]);
    o.roundTrip = field<uint32_t>(reply, offsetof(IcmpEchoReply, RoundTripTime));
    o.fromDestination =
        reply[offsetof(IcmpEchoReply, Options) + offsetof(IpOptionInformation, Ttl)] != 0;
  }
  return o;
}

std::string echoStatusText(uint32_t status) {
  switch (status) {
    case IP_DEST_NET_UNREACHABLE_:
      return "Destination net unreachable";
    case IP_DEST_HOST_UNREACHABLE_:
      return "Destination host unreachable";
    case IP_TTL_EXPIRED_TRANSIT_:
      return "TTL expired in transit";
    case IP_GENERAL_FAILURE_:
      return "General failure";
    default:
      return "Status " + std::to_string(status);
  }
}

bool isUnreachableStatus(uint32_t status) {
  return (status >= IP_DEST_NET_UNREACHABLE_ && status <= kDestPortUnreachable) ||
         status == kBadRoute || status == kDestUnreachable;
}

// Members are initialised in the order the class declares them: ipv6_ comes before handle_, which
// needs it to choose the service.
EchoServiceRun::EchoServiceRun(Platform& platform, const MainState& state)
    : platform_(platform),
      ipv6_(state.PeerSockAddr.si_family == AF_INET6_),
      handle_(ipv6_ ? platform.icmp.Icmp6CreateFile() : platform.icmp.IcmpCreateFile()),
      request_(BuildEchoRequest(8)) {
  if (!opened()) openError_ = platform.sockets.WSAGetLastError();
  if (ipv6_)
    destination6_ = state.PeerSockAddr.Ipv6;
  else
    destination_ = inet_addr(state.PeerIP.c_str());
}

EchoServiceRun::~EchoServiceRun() {
  if (opened()) platform_.icmp.IcmpCloseHandle(handle_);
}

bool EchoServiceRun::opened() const { return handle_ != kInvalidIcmpHandle; }

int32_t EchoServiceRun::sentBits() const {
  return kServiceRequestSize + kIcmpHeader + (ipv6_ ? kIpv6HeaderSize : kIpv4HeaderSize);
}

EchoOutcome EchoServiceRun::send(const IpOptionInformation& options) {
  // Whatever an earlier echo left must not pass for this one's answer.
  std::memset(reply_, 0, sizeof reply_);
  // Cleared so that a zero read after the call means the layer left no error; decodeEchoOutcome
  // then falls back on the record's status.
  platform_.sockets.WSASetLastError(0);
  uint32_t returned = 0;
  if (ipv6_) {
    SockAddrIn6 source{};  // unspecified: the kernel picks the source
    source.sin6_family = static_cast<int16_t>(AF_INET6_);
    returned = platform_.icmp.Icmp6SendEcho2(handle_, &source, &destination6_, request_.data(),
                                             kServiceRequestSize, &options, reply_,
                                             kServiceReplySize, kServiceTimeoutMs);
  } else {
    returned =
        platform_.icmp.IcmpSendEcho(handle_, destination_, request_.data(), kServiceRequestSize,
                                    &options, reply_, kServiceReplySize, kServiceTimeoutMs);
  }
  const int32_t lastError = returned == 0 ? platform_.sockets.WSAGetLastError() : 0;
  return decodeEchoOutcome(returned, lastError, reply_, ipv6_);
}

}  // namespace net

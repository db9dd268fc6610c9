// One echo of the service, over IPv4 and IPv6 alike: one ICMP or ICMPv6
// echo per call over the handle's endpoint, answered only by the reply or
// report that names that echo. What differs with the family (the reply
// record, the request, how an answer is matched) is in its traits.
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/linux/icmp/answer_wait.h"
#include "platform/linux/icmp/icmp_service.h"
#include "platform/linux/icmp/icmp_service_handle.h"
#include "platform/linux/wsa_error.h"
#include "platform/wire/echo_match.h"
#include "platform/wire/icmp_parse_v6.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kReceiveArea = 65536;
constexpr uint32_t kInsufficientBuffer = 122;
constexpr size_t kLargestRequest = 65500;

// What a call asks for besides its handle and addresses.
struct EchoCall {
  const void* data;
  uint16_t size;
  const IpOptionInformation* options;
  void* reply;
  uint32_t replySize;
  uint32_t timeoutMs;

  bool validRequest() const { return (data != nullptr || size == 0) && size <= kLargestRequest; }
};

struct Ipv4Echo {
  static constexpr int kFamily = AF_INET;
  using Reply = IcmpEchoReply;
  // An answer is a whole datagram, whose own header names its sender.
  static constexpr bool kSenderFromSocket = false;

  static std::vector<uint8_t> request(uint16_t identifier, uint16_t sequence, const uint8_t* data,
                                      size_t size) {
    return buildEcho(identifier, sequence, data, size);
  }
  static EchoAnswer match(const uint8_t* datagram, size_t length, const IpAddress& /*from*/,
                          const IpAddress& to, uint16_t identifier, uint16_t sequence) {
    return matchEchoAnswer(datagram, length, to.ipv4(), identifier, sequence);
  }
  // Only a reply tells the time to live and type of service it came with;
  // the record says where in the area its data begins.
  static void record(void* area, uint32_t areaSize, const EchoAnswer& a, const IpAddress& /*from*/,
                     uint32_t rtt) {
    const bool reply = a.status == IP_SUCCESS_;
    Reply r{};
    std::memcpy(r.Address, &a.from, 4);
    r.Status = a.status;
    r.RoundTripTime = rtt;
    r.Options.Ttl = reply ? a.ttl : 0;
    r.Options.Tos = reply ? a.tos : 0;
    const size_t room = areaSize - sizeof r;
    const size_t copied = a.dataSize < room ? a.dataSize : room;
    r.DataSize = static_cast<uint16_t>(copied);
    r.Data = copied > 0 ? static_cast<uint32_t>(sizeof r) : 0;
    auto* bytes = static_cast<uint8_t*>(area);
    std::memcpy(bytes, &r, sizeof r);
    if (copied > 0) std::memcpy(bytes + sizeof r, a.data, copied);
  }
};

struct Ipv6Echo {
  static constexpr int kFamily = AF_INET6;
  using Reply = Icmpv6EchoReply;
  // An answer is the ICMPv6 message alone: the socket names its sender.
  static constexpr bool kSenderFromSocket = true;

  // Its checksum is the kernel's to compute.
  static std::vector<uint8_t> request(uint16_t identifier, uint16_t sequence, const uint8_t* data,
                                      size_t size) {
    std::vector<uint8_t> m(icmp6::kHeaderSize + size, 0);
    m[0] = icmp6::kEchoRequest;
    icmp::storeBe16(m.data() + 4, identifier);
    icmp::storeBe16(m.data() + 6, sequence);
    if (size > 0) std::memcpy(m.data() + icmp6::kHeaderSize, data, size);
    return m;
  }
  static EchoAnswer match(const uint8_t* message, size_t length, const IpAddress& from,
                          const IpAddress& to, uint16_t identifier, uint16_t sequence) {
    if (!from.isIpv6()) return {};
    return matchEcho6Answer(message, length, from.bytes, to.bytes, identifier, sequence);
  }
  static void record(void* area, uint32_t areaSize, const EchoAnswer& a, const IpAddress& from,
                     uint32_t rtt) {
    Reply r{};
    std::memcpy(r.Address.sin6_addr, from.bytes, 16);
    r.Address.sin6_scope_id = from.scopeId;
    r.Status = a.status;
    r.RoundTripTime = rtt;
    auto* bytes = static_cast<uint8_t*>(area);
    std::memcpy(bytes, &r, sizeof r);
    const size_t room = areaSize - sizeof r;
    const size_t copied = a.dataSize < room ? a.dataSize : room;
    if (copied > 0 && a.data != nullptr) std::memcpy(bytes + sizeof r, a.data, copied);
  }
};

// This host's own failure, in the sockets numbering: apart from the
// statuses of echoes that went out.
uint32_t hostError(int err) { return static_cast<uint32_t>(wsaFromErrno(err)); }

// The status of an echo whose send failed with `err`.
uint32_t statusOfSendError(int err) {
  if (err == ENETUNREACH || err == ENETDOWN) return IP_DEST_NET_UNREACHABLE_;
  if (err == EHOSTUNREACH) return IP_DEST_HOST_UNREACHABLE_;
  if (err == EMSGSIZE) return IP_PACKET_TOO_BIG_;
  return IP_GENERAL_FAILURE_;
}

uint32_t failNoRoom() {
  setLastWsaError(static_cast<int32_t>(kInsufficientBuffer));
  return 0;
}

template <class Family>
bool hasRoom(const EchoCall& call) {
  return call.reply != nullptr && call.replySize >= sizeof(typename Family::Reply);
}

// Every call that has room leaves a whole first record, so that no answer
// of an earlier call ever shows through; a failure's has nothing but its
// status.
template <class Family>
uint32_t fail(const EchoCall& call, uint32_t status, uint32_t error) {
  typename Family::Reply r{};
  r.Status = status;
  std::memcpy(call.reply, &r, sizeof r);
  setLastWsaError(static_cast<int32_t>(error));
  return 0;
}

template <class Family>
uint32_t echo(LinuxIcmp::Handle& h, const IpAddress& to, const EchoCall& call) {
  const uint8_t ttl = call.options ? call.options->Ttl : 0;
  const bool expiresHere = call.options != nullptr && ttl == 0;
  if (const int err = ttl > 0 ? h.endpoint->setTtl(ttl) : 0; err != 0)
    return fail<Family>(call, IP_GENERAL_FAILURE_, hostError(err));

  const uint16_t sequence = static_cast<uint16_t>(h.sequence.fetch_add(1) + 1);
  const auto request =
      Family::request(h.identifier, sequence, static_cast<const uint8_t*>(call.data), call.size);
  const auto sent = Clock::now();
  const auto deadline = sent + std::chrono::milliseconds(call.timeoutMs);
  // A time to live of 0 expires at the sender: nothing leaves, and the
  // call ends like an unanswered one.
  if (!expiresHere) {
    const ssize_t n = h.endpoint->sendTo(request.data(), request.size(), to);
    if (n < 0) {
      // This host did not send it (no access, a refused destination, a
      // rate limit, no route): the record keeps the status, and the error
      // tells why.
      const int err = static_cast<int>(-n);
      return fail<Family>(call, statusOfSendError(err), hostError(err));
    }
  }

  std::vector<uint8_t> area(kReceiveArea);
  IpAddress from;
  EchoAnswer a;
  Clock::time_point answered;
  const AnswerWait wait = awaitAnswer(
      *h.endpoint, deadline, area, Family::kSenderFromSocket ? &from : nullptr, [&](size_t length) {
        a = Family::match(area.data(), length, from, to, h.identifier, sequence);
        answered = Clock::now();
        return a.matched;
      });
  if (wait.end == AnswerWait::Failed)
    return fail<Family>(call, IP_GENERAL_FAILURE_, hostError(wait.error));
  if (wait.end == AnswerWait::Answered) {
    const auto rtt = std::chrono::duration_cast<std::chrono::milliseconds>(answered - sent).count();
    Family::record(call.reply, call.replySize, a, from, static_cast<uint32_t>(rtt));
    // A report is an answer too: counted, its status kept.
    if (a.status != IP_SUCCESS_) setLastWsaError(static_cast<int32_t>(a.status));
    return 1;
  }
  return fail<Family>(call, IP_REQ_TIMED_OUT_, IP_REQ_TIMED_OUT_);
}

bool isUsable(const SockAddrIn6* a) { return a != nullptr && a->sin6_family == AF_INET6_; }

bool isUnspecified(const SockAddrIn6& a) {
  for (uint8_t b : a.sin6_addr)
    if (b != 0) return false;
  return true;
}

}  // namespace

uint32_t LinuxIcmp::IcmpSendEcho(HANDLE icmp, uint32_t destination, const void* requestData,
                                 uint16_t requestSize, const IpOptionInformation* options,
                                 void* replyBuffer, uint32_t replySize, uint32_t timeoutMs) {
  const EchoCall call{requestData, requestSize, options, replyBuffer, replySize, timeoutMs};
  if (!hasRoom<Ipv4Echo>(call)) return failNoRoom();
  const std::shared_ptr<Handle> h = find(icmp, Ipv4Echo::kFamily);
  if (!h || !call.validRequest())
    return fail<Ipv4Echo>(call, IP_GENERAL_FAILURE_, kInvalidParameter);
  return echo<Ipv4Echo>(*h, destination, call);
}

uint32_t LinuxIcmp::Icmp6SendEcho2(HANDLE icmp, const SockAddrIn6* source,
                                   const SockAddrIn6* destination, const void* requestData,
                                   uint16_t requestSize, const IpOptionInformation* options,
                                   void* replyBuffer, uint32_t replySize, uint32_t timeoutMs) {
  const EchoCall call{requestData, requestSize, options, replyBuffer, replySize, timeoutMs};
  if (!hasRoom<Ipv6Echo>(call)) return failNoRoom();
  const std::shared_ptr<Handle> h = find(icmp, Ipv6Echo::kFamily);
  if (!h || !isUsable(destination) || (source != nullptr && !isUsable(source)) ||
      !call.validRequest())
    return fail<Ipv6Echo>(call, IP_GENERAL_FAILURE_, kInvalidParameter);

  // A source of its own binds the handle once; none, or the unspecified
  // address, leaves the choice to the kernel.
  if (source != nullptr && !isUnspecified(*source) && !h->bound) {
    if (const int err =
            h->endpoint->bind(IpAddress::ipv6(source->sin6_addr, source->sin6_scope_id));
        err != 0)
      return fail<Ipv6Echo>(call, IP_GENERAL_FAILURE_, hostError(err));
    h->bound = true;
  }
  return echo<Ipv6Echo>(*h, IpAddress::ipv6(destination->sin6_addr, destination->sin6_scope_id),
                        call);
}

}  // namespace platform

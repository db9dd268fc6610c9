// The IPv6 echo service: one ICMPv6 echo per call over the handle's
// endpoint, answered only by the reply or report that names that echo.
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

// Every call leaves a whole first record, so that no answer of an earlier
// call shows through; only an echo reply brings data along.
void writeRecord6(void* area, uint32_t areaSize, uint32_t status, const IpAddress* from,
                  uint32_t rtt, const uint8_t* data, size_t dataSize) {
  Icmpv6EchoReply r{};
  if (from != nullptr) {
    std::memcpy(r.Address.sin6_addr, from->bytes, 16);
    r.Address.sin6_scope_id = from->scopeId;
  }
  r.Status = status;
  r.RoundTripTime = rtt;
  auto* bytes = static_cast<uint8_t*>(area);
  std::memcpy(bytes, &r, sizeof r);
  const size_t room = areaSize - sizeof r;
  const size_t copied = dataSize < room ? dataSize : room;
  if (copied > 0 && data != nullptr) std::memcpy(bytes + sizeof r, data, copied);
}

uint32_t failWith(void* area, uint32_t areaSize, uint32_t status, uint32_t error) {
  writeRecord6(area, areaSize, status, nullptr, 0, nullptr, 0);
  setLastWsaError(static_cast<int32_t>(error));
  return 0;
}

// This host's own failure, in the sockets numbering: apart from the
// statuses of echoes that went out.
uint32_t hostError(int err) { return static_cast<uint32_t>(wsaFromErrno(err)); }

bool isUsable(const SockAddrIn6* a) { return a != nullptr && a->sin6_family == AF_INET6_; }

bool isUnspecified(const SockAddrIn6& a) {
  for (uint8_t b : a.sin6_addr)
    if (b != 0) return false;
  return true;
}

// An ICMPv6 echo request; its checksum is the kernel's to compute.
std::vector<uint8_t> echoRequest6(uint16_t identifier, uint16_t sequence, const uint8_t* data,
                                  size_t size) {
  std::vector<uint8_t> m(icmp6::kHeaderSize + size, 0);
  m[0] = icmp6::kEchoRequest;
  icmp::storeBe16(m.data() + 4, identifier);
  icmp::storeBe16(m.data() + 6, sequence);
  if (size > 0) std::memcpy(m.data() + icmp6::kHeaderSize, data, size);
  return m;
}

}  // namespace

uint32_t LinuxIcmp::Icmp6SendEcho2(HANDLE icmp, const SockAddrIn6* source,
                                   const SockAddrIn6* destination, const void* requestData,
                                   uint16_t requestSize, const IpOptionInformation* options,
                                   void* replyBuffer, uint32_t replySize, uint32_t timeoutMs) {
  if (replyBuffer == nullptr || replySize < sizeof(Icmpv6EchoReply)) {
    setLastWsaError(static_cast<int32_t>(kInsufficientBuffer));
    return 0;
  }
  std::shared_ptr<Handle> h = find(icmp);
  if (h && h->endpoint->family() != AF_INET6) h.reset();  // an IPv4 handle
  if (!h || !isUsable(destination) || (source != nullptr && !isUsable(source)) ||
      (requestData == nullptr && requestSize > 0) || requestSize > kLargestRequest)
    return failWith(replyBuffer, replySize, IP_GENERAL_FAILURE_, kInvalidParameter);

  // A source of its own binds the handle once; none, or the unspecified
  // address, leaves the choice to the kernel.
  if (source != nullptr && !isUnspecified(*source) && !h->bound) {
    if (const int err =
            h->endpoint->bind(IpAddress::ipv6(source->sin6_addr, source->sin6_scope_id));
        err != 0)
      return failWith(replyBuffer, replySize, IP_GENERAL_FAILURE_, hostError(err));
    h->bound = true;
  }
  const uint8_t hops = options ? options->Ttl : 0;
  const bool expiresHere = options != nullptr && hops == 0;
  if (const int err = hops > 0 ? h->endpoint->setTtl(hops) : 0; err != 0)
    return failWith(replyBuffer, replySize, IP_GENERAL_FAILURE_, hostError(err));

  const uint16_t sequence = static_cast<uint16_t>(h->sequence.fetch_add(1) + 1);
  const auto request =
      echoRequest6(h->identifier, sequence, static_cast<const uint8_t*>(requestData), requestSize);
  const IpAddress to = IpAddress::ipv6(destination->sin6_addr, destination->sin6_scope_id);
  const auto sent = Clock::now();
  const auto deadline = sent + std::chrono::milliseconds(timeoutMs);
  // A hop limit of 0 expires at the sender: nothing leaves, and the call
  // ends like an unanswered one.
  if (!expiresHere) {
    const ssize_t n = h->endpoint->sendTo(request.data(), request.size(), to);
    if (n < 0) {
      // As on IPv4: the record keeps the status, the error tells why this
      // host did not send it.
      const int err = static_cast<int>(-n);
      return failWith(replyBuffer, replySize, statusOfSendError(err), hostError(err));
    }
  }

  std::vector<uint8_t> message(kReceiveArea);
  IpAddress from;
  EchoAnswer a;
  Clock::time_point answered;
  const AnswerWait wait = awaitAnswer(*h->endpoint, deadline, message, &from, [&](size_t length) {
    if (!from.isIpv6()) return false;
    a = matchEcho6Answer(message.data(), length, from.bytes, to.bytes, h->identifier, sequence);
    answered = Clock::now();
    return a.matched;
  });
  if (wait.end == AnswerWait::Failed)
    return failWith(replyBuffer, replySize, IP_GENERAL_FAILURE_, hostError(wait.error));
  if (wait.end == AnswerWait::Answered) {
    const auto rtt = std::chrono::duration_cast<std::chrono::milliseconds>(answered - sent).count();
    writeRecord6(replyBuffer, replySize, a.status, &from, static_cast<uint32_t>(rtt), a.data,
                 a.dataSize);
    // A report is an answer too, as on IPv4: counted, its status kept.
    if (a.status != IP_SUCCESS_) setLastWsaError(static_cast<int32_t>(a.status));
    return 1;
  }
  return failWith(replyBuffer, replySize, IP_REQ_TIMED_OUT_, IP_REQ_TIMED_OUT_);
}

}  // namespace platform

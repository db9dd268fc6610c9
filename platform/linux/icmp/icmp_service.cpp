#include "platform/linux/icmp/icmp_service.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/linux/icmp/answer_wait.h"
#include "platform/linux/icmp/icmp_service_handle.h"
#include "platform/linux/wsa_error.h"
#include "platform/wire/echo_match.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReceiveArea = 65536;

uint16_t nextIdentifier() {
  // Distinct per handle within the process, and unlikely to meet another
  // process's identifiers.
  static std::atomic<uint16_t> next{
      static_cast<uint16_t>(static_cast<uint32_t>(::getpid()) * 2654435761u >> 16)};
  return next.fetch_add(1);
}

// Every call leaves a whole first record, so that no answer of an earlier
// call ever shows through: an answer's, with as much of its data as fits,
void writeRecord(void* area, uint32_t status, uint32_t from, uint32_t rtt, uint8_t ttl, uint8_t tos,
                 const uint8_t* data, size_t dataSize, uint32_t areaSize) {
  IcmpEchoReply r{};
  std::memcpy(r.Address, &from, 4);
  r.Status = status;
  r.RoundTripTime = rtt;
  r.Options.Ttl = ttl;
  r.Options.Tos = tos;
  const size_t room = areaSize - sizeof r;
  const size_t copied = dataSize < room ? dataSize : room;
  r.DataSize = static_cast<uint16_t>(copied);
  r.Data = copied > 0 ? static_cast<uint32_t>(sizeof r) : 0;
  auto* bytes = static_cast<uint8_t*>(area);
  std::memcpy(bytes, &r, sizeof r);
  if (copied > 0) std::memcpy(bytes + sizeof r, data, copied);
}

// or a failure's, which has nothing but its status.
void writeFailure(void* area, uint32_t status) {
  IcmpEchoReply r{};
  r.Status = status;
  std::memcpy(area, &r, sizeof r);
}

uint32_t fail(uint32_t error) {
  setLastWsaError(static_cast<int32_t>(error));
  return 0;
}

}  // namespace

uint32_t statusOfSendError(int err) {
  if (err == ENETUNREACH || err == ENETDOWN) return IP_DEST_NET_UNREACHABLE_;
  if (err == EHOSTUNREACH) return IP_DEST_HOST_UNREACHABLE_;
  if (err == EMSGSIZE) return IP_PACKET_TOO_BIG_;
  return IP_GENERAL_FAILURE_;
}

HANDLE LinuxIcmp::IcmpCreateFile() { return create(AF_INET); }

HANDLE LinuxIcmp::Icmp6CreateFile() { return create(AF_INET6); }

std::shared_ptr<LinuxIcmp::Handle> LinuxIcmp::find(HANDLE icmp) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(icmp);
  return it == handles_.end() ? nullptr : it->second;
}

HANDLE LinuxIcmp::create(int family) {
  int err = 0;
  // A handle sends and waits on its own endpoint: kept apart, it hears no
  // page's answers, and no page's raw socket hears its own.
  auto endpoint = openIcmpEndpoint(family, &err, true);
  if (!endpoint) {
    setLastWsaError(wsaFromErrno(err == 0 ? EACCES : err));
    return kInvalidIcmpHandle;
  }
  auto h = std::make_shared<Handle>();
  h->endpoint = std::move(endpoint);
  h->identifier = nextIdentifier();
  std::lock_guard lock(mutex_);
  const HANDLE handle = next_++;
  handles_[handle] = std::move(h);
  return handle;
}

int32_t LinuxIcmp::IcmpCloseHandle(HANDLE icmp) {
  std::lock_guard lock(mutex_);
  if (handles_.erase(icmp) == 0) {
    setLastWsaError(static_cast<int32_t>(kInvalidParameter));
    return 0;
  }
  return 1;
}

uint32_t LinuxIcmp::IcmpSendEcho(HANDLE icmp, uint32_t destination, const void* requestData,
                                 uint16_t requestSize, const IpOptionInformation* options,
                                 void* replyBuffer, uint32_t replySize, uint32_t timeoutMs) {
  if (replyBuffer == nullptr || replySize < sizeof(IcmpEchoReply)) return fail(kInsufficientBuffer);
  std::shared_ptr<Handle> h = find(icmp);
  if (h && h->endpoint->family() != AF_INET) h.reset();  // an IPv6 handle
  if (!h || (requestData == nullptr && requestSize > 0) || requestSize > kLargestRequest) {
    writeFailure(replyBuffer, IP_GENERAL_FAILURE_);
    return fail(kInvalidParameter);
  }

  const uint8_t ttl = options ? options->Ttl : 0;
  const bool expiresHere = options != nullptr && ttl == 0;
  if (ttl > 0) {
    if (const int err = h->endpoint->setTtl(ttl); err != 0) {
      writeFailure(replyBuffer, IP_GENERAL_FAILURE_);
      return fail(static_cast<uint32_t>(wsaFromErrno(err)));
    }
  }
  const uint16_t sequence = static_cast<uint16_t>(h->sequence.fetch_add(1) + 1);
  const auto request =
      buildEcho(h->identifier, sequence, static_cast<const uint8_t*>(requestData), requestSize);

  const auto sent = Clock::now();
  const auto deadline = sent + std::chrono::milliseconds(timeoutMs);
  // A time to live of 0 expires at the sender: nothing leaves, and the
  // call ends like an unanswered one.
  if (!expiresHere) {
    const ssize_t n = h->endpoint->sendTo(request.data(), request.size(), destination);
    if (n < 0) {
      // This host did not send it (no access, a refused destination, a
      // rate limit, no route): the record keeps the status, and the error
      // tells why in the sockets numbering, apart from the statuses of
      // echoes that were sent.
      const int err = static_cast<int>(-n);
      writeFailure(replyBuffer, statusOfSendError(err));
      return fail(static_cast<uint32_t>(wsaFromErrno(err)));
    }
  }

  std::vector<uint8_t> datagram(kReceiveArea);
  EchoAnswer a;
  Clock::time_point answered;
  const AnswerWait wait =
      awaitAnswer(*h->endpoint, deadline, datagram, nullptr, [&](size_t length) {
        a = matchEchoAnswer(datagram.data(), length, destination, h->identifier, sequence);
        answered = Clock::now();
        return a.matched;
      });
  if (wait.end == AnswerWait::Failed) {
    writeFailure(replyBuffer, IP_GENERAL_FAILURE_);
    return fail(static_cast<uint32_t>(wsaFromErrno(wait.error)));
  }
  if (wait.end == AnswerWait::Answered) {
    const auto rtt = std::chrono::duration_cast<std::chrono::milliseconds>(answered - sent).count();
    const bool reply = a.status == IP_SUCCESS_;
    writeRecord(replyBuffer, a.status, a.from, static_cast<uint32_t>(rtt), reply ? a.ttl : 0,
                reply ? a.tos : 0, a.data, a.dataSize, replySize);
    if (!reply) setLastWsaError(static_cast<int32_t>(a.status));
    return 1;
  }
  writeFailure(replyBuffer, IP_REQ_TIMED_OUT_);
  return fail(IP_REQ_TIMED_OUT_);
}

}  // namespace platform

#include "net/watch/watch_prober.h"

#include <cstring>

#include "net/echo_request.h"
#include "platform/wire/echo_match.h"

namespace net {

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint16_t kRequestSize = 20;
// One reply record and the echoed data, for either family.
constexpr uint32_t kReplyAreaSize = 256;

AnswerKind kindOfStatus(uint32_t status) {
  switch (status) {
    case platform::IP_SUCCESS_:
      return AnswerKind::Reply;
    case platform::IP_TTL_EXPIRED_TRANSIT_:
      return AnswerKind::TimeExceeded;
    case platform::IP_DEST_NET_UNREACHABLE_:
    case platform::IP_DEST_HOST_UNREACHABLE_:
    case platform::IP_DEST_PROT_UNREACHABLE_:
    case platform::IP_DEST_PORT_UNREACHABLE_:
      return AnswerKind::Unreachable;
    default:
      return AnswerKind::Lost;
  }
}

}  // namespace

ProbeAnswer readEchoAnswer(const WatchAddress& target, const void* replyArea) {
  ProbeAnswer a;
  uint32_t status = 0, rtt = 0;
  WatchAddress from;
  from.family = target.family;
  const auto* area = static_cast<const uint8_t*>(replyArea);
  if (target.family == platform::AF_INET6_) {
    platform::Icmpv6EchoReply r;
    std::memcpy(&r, area, sizeof r);
    std::memcpy(from.bytes.data(), r.Address.sin6_addr, 16);
    status = r.Status;
    rtt = r.RoundTripTime;
  } else {
    platform::IcmpEchoReply r;
    std::memcpy(&r, area, sizeof r);
    std::memcpy(from.bytes.data(), r.Address, 4);
    status = r.Status;
    rtt = r.RoundTripTime;
  }
  a.kind = kindOfStatus(status);
  a.rttMs = rtt;
  if (from.sameHost(WatchAddress{target.family, {}})) a.kind = AnswerKind::Lost;
  // An echo reply counts only from the address it was sent to.
  if (a.kind == AnswerKind::Reply && !from.sameHost(target)) a.kind = AnswerKind::Lost;
  if (a.kind != AnswerKind::Lost) a.from = from;
  return a;
}

EchoProber::EchoProber(platform::IcmpApi& icmp, const WatchAddress& target, Deliver deliver)
    : icmp_(icmp), target_(target), deliver_(std::move(deliver)) {}

EchoProber::~EchoProber() {
  stop();
  for (std::thread& t : workers_) t.join();
}

void EchoProber::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  // Waits out a delivery under way, so that none comes after this returns.
  std::lock_guard delivering(deliverMutex_);
}

bool EchoProber::idle() const {
  std::lock_guard lock(mutex_);
  return stopped_ && running_ == 0;
}

void EchoProber::send(const ProbeRequest& request) {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  queue_.push_back({request, Clock::now()});
  if (waiting_ < queue_.size() && workers_.size() < kMaxWorkers) {
    ++running_;
    ++waiting_;  // counted as waiting until it takes its first job
    workers_.emplace_back([this] { work(); });
  }
  wake_.notify_one();
}

void EchoProber::work() {
  const bool six = target_.family == platform::AF_INET6_;
  const platform::HANDLE handle = six ? icmp_.Icmp6CreateFile() : icmp_.IcmpCreateFile();
  if (handle == platform::kInvalidIcmpHandle) ++failedOpens_;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
    if (stopped_) break;
    const Job job = queue_.front();
    queue_.pop_front();
    --waiting_;
    // A probe that waited for a worker past its own time-out was lost
    // already; the engine has judged it so.
    const bool stale =
        Clock::now() - job.queuedAt > std::chrono::milliseconds(job.request.timeoutMs);
    lock.unlock();
    ProbeAnswer answer;
    if (!stale) answer = probe(handle, job.request);
    answer.id = job.request.id;
    if (!stale) {
      std::lock_guard delivering(deliverMutex_);
      if (!stopped_.load()) deliver_(answer);
    }
    lock.lock();
    if (stopped_) break;
    ++waiting_;
  }
  --running_;
  lock.unlock();
  if (handle != platform::kInvalidIcmpHandle) icmp_.IcmpCloseHandle(handle);
}

ProbeAnswer EchoProber::probe(platform::HANDLE handle, const ProbeRequest& request) {
  if (handle == platform::kInvalidIcmpHandle) return {};
  const EchoRequest data = BuildEchoRequest(8);
  platform::IpOptionInformation options{};
  options.Ttl = static_cast<uint8_t>(request.hop);
  alignas(8) uint8_t reply[kReplyAreaSize] = {};
  const auto sent = Clock::now();
  if (target_.family == platform::AF_INET6_) {
    platform::SockAddrIn6 to{};
    to.sin6_family = static_cast<int16_t>(platform::AF_INET6_);
    std::memcpy(to.sin6_addr, target_.bytes.data(), 16);
    to.sin6_scope_id = target_.scope;
    icmp_.Icmp6SendEcho2(handle, nullptr, &to, data.data(), kRequestSize, &options, reply,
                         kReplyAreaSize, request.timeoutMs);
  } else {
    uint32_t to = 0;
    std::memcpy(&to, target_.bytes.data(), 4);
    icmp_.IcmpSendEcho(handle, to, data.data(), kRequestSize, &options, reply, kReplyAreaSize,
                       request.timeoutMs);
  }
  const double measuredMs = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  ProbeAnswer a = readEchoAnswer(target_, reply);
  // The service counts whole milliseconds, cut down. The time measured
  // here around the call gives the fraction when it agrees with them; when
  // this thread came late to it, the middle of that millisecond is nearer
  // than its start.
  if (measuredMs >= a.rttMs && measuredMs < a.rttMs + 1)
    a.rttMs = measuredMs;
  else if (measuredMs >= a.rttMs + 1)
    a.rttMs += 0.5;
  return a;
}

}  // namespace net

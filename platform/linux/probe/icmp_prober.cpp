/*
 * Sends ICMP echo requests through one endpoint and pairs what comes back with the probes still
 * under way. send() drops expired entries, checks the request, takes a slot from the process-wide
 * pace and lists the probe only once the endpoint has accepted it. readReady() first fails the
 * probes lost with the helper, then passes each message through parse(), which changes no member,
 * and take(), which matches and removes the entry. Both paths share underWay_ without a lock, so
 * calls on one prober must not overlap.
 */
#include "platform/linux/probe/icmp_prober.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/linux/icmp/icmp_endpoint.h"
#include "platform/linux/icmp/icmp_helper_endpoint.h"
#include "platform/linux/probe/probe_address.h"
#include "platform/linux/probe/probe_pace.h"
#include "platform/wire/icmp_helper_protocol.h"
#include "platform/wire/icmp_parse.h"
#include "platform/wire/icmp_parse_v6.h"

namespace platform {
namespace {

using icmp::loadBe16;
using icmp::storeBe16;

constexpr size_t kLargestAnswer = 65536;
constexpr size_t kLargestEchoData = 65507 - icmp::kIcmpHeaderSize;
// Answers taken in one call; the descriptor stays readable for the rest.
constexpr int kAnswersPerCall = 256;
constexpr uint8_t kParameterProblem4 = 12, kFragmentationNeeded4 = 4;

uint16_t nextIdentifier() {
  static std::atomic<uint16_t> next{0x4e53};
  return next.fetch_add(1);
}

uint32_t loadBe32(const uint8_t* p) {
  // Each byte is widened before its shift, so a high top byte cannot overflow a signed int; 00 00
  // 05 DC gives 1500.
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

ProbeAddress ipv4At(const uint8_t* p) {
  ProbeAddress a;
  a.family = AF_INET;
  std::memcpy(a.bytes, p, 4);
  return a;
}

}  // namespace

std::unique_ptr<Prober> IcmpProber::open(int family, int* error) {
  int err = 0;
  auto endpoint = openIcmpEndpoint(family, &err, true);
  if (!endpoint) {
    // A failure that left no errno becomes EACCES, so the caller does not see nullptr together
    // with error 0.
    if (error) *error = err == 0 ? EACCES : err;
    return nullptr;
  }
  return std::make_unique<IcmpProber>(std::move(endpoint), nextIdentifier());
}

// Members initialise in the order the class declares them: endpoint_ must come before family_ and
// viaHelper_, and viaHelper_ before helperAtOpen_. The endpoint must not be null.
IcmpProber::IcmpProber(std::unique_ptr<IcmpEndpoint> endpoint, uint16_t identifier)
    : endpoint_(std::move(endpoint)),
      family_(endpoint_->family()),
      identifier_(identifier),
      viaHelper_(std::strcmp(endpoint_->kind(), "helper") == 0),
      helperAtOpen_(viaHelper_ ? platform::helperEndings() : HelperEndings{}) {}

IcmpProber::~IcmpProber() = default;

std::vector<ProbeFd> IcmpProber::pollFds() const { return {ProbeFd{endpoint_->pollFd(), false}}; }

int IcmpProber::check(const ProbeRequest& request) const {
  if (request.kind != ProbeKind::IcmpEcho) return EINVAL;
  if (request.destination.family != family_) return EAFNOSUPPORT;
  if (request.hopLimit < 1 || request.hopLimit > 255) return EINVAL;
  if (underWay_.size() >= kMostUnderWay) return ENOBUFS;
  // Tokens must differ among probes under way, since answers and cancel() name a probe by token
  // alone; once answered, a token may be used again.
  for (const UnderWay& p : underWay_)
    if (p.request.token == request.token) return EEXIST;
  return 0;
}

int IcmpProber::send(const ProbeRequest& request) {
  const Clock::time_point now = Clock::now();
  // Runs before check(), so stale probes neither fill the limit nor block their tokens. They go
  // without an answer, and only here: until the next send a late reply still counts.
  underWay_.erase(std::remove_if(underWay_.begin(), underWay_.end(),
                                 [&](const UnderWay& p) { return now - p.sentAt >= kLongestWait; }),
                  underWay_.end());
  if (const int err = check(request)) return err;
  if (!ProbePace::process().take(now)) return EWOULDBLOCK;
  if (const int err = endpoint_->setTtl(request.hopLimit)) return err;

  const bool v6 = family_ == AF_INET6;
  // The requested size is that of the whole IP packet: 1500 leaves 1472 bytes of data over IPv4
  // and 1452 over IPv6. A size below the headers gives no data instead of wrapping round.
  const size_t overhead = (v6 ? icmp6::kIpv6HeaderSize : icmp::kIpHeaderSize) + 8;
  size_t data = request.size > overhead ? request.size - overhead : 0;
  // The helper takes no more than its limit; the other kinds any size.
  const size_t most =
      std::strcmp(endpoint_->kind(), "helper") == 0 ? helper::kMaxEchoData : kLargestEchoData;
  data = std::min(data, most);
  std::vector<uint8_t> message(icmp::kIcmpHeaderSize + data, 0);
  // Wraps after 65535, which is harmless: at 100 probes a second that takes over ten minutes,
  // while entries older than a minute are dropped before each send.
  const uint16_t sequence = nextSequence_++;
  message[0] = v6 ? icmp6::kEchoRequest : icmp::kEchoRequest;
  storeBe16(&message[4], identifier_);
  storeBe16(&message[6], sequence);
  // Must come last, as it covers the finished message with its own field still zero. The ICMPv6
  // sum also covers the source address, which is not known here, so that field stays zero.
  if (!v6) storeBe16(&message[2], icmp::internetChecksum(message.data(), message.size()));

  // Read before it leaves: an end counted after this may have taken it.
  const uint64_t endsBefore = viaHelper_ ? platform::helperEndings().ended : 0;
  const Clock::time_point sentAt = Clock::now();
  const ssize_t n =
      endpoint_->sendTo(message.data(), message.size(), toIpAddress(request.destination));
  if (n < 0) return static_cast<int>(-n);
  underWay_.push_back(UnderWay{sequence, request, sentAt, endsBefore});
  return 0;
}

HelperEndings IcmpProber::helperEndings() const {
  if (!viaHelper_) return {};
  const HelperEndings now = platform::helperEndings();
  return {now.ended - helperAtOpen_.ended, now.restarted - helperAtOpen_.restarted};
}

void IcmpProber::failWithTheHelper(std::vector<ProbeAnswer>* answers) {
  if (!viaHelper_ || underWay_.empty()) return;
  const uint64_t ended = platform::helperEndings().ended;
  std::erase_if(underWay_, [&](const UnderWay& p) {
    // A probe that left at count 2 fails once the count is 3; one sent after that end carries 3
    // and stays under way.
    if (p.helperEndsBefore >= ended) return false;
    ProbeAnswer a;
    a.token = p.request.token;
    a.outcome = ProbeOutcome::SendFailed;
    a.error = EPIPE;
    answers->push_back(a);
    return true;
  });
}

std::vector<ProbeAnswer> IcmpProber::readReady() {
  std::vector<ProbeAnswer> answers;
  failWithTheHelper(&answers);
  std::vector<uint8_t> buf(kLargestAnswer);
  for (int i = 0; i < kAnswersPerCall && endpoint_->hasAnswer(); ++i) {
    IpAddress from;
    const ssize_t n = endpoint_->recvFrom(buf.data(), buf.size(), &from);
    if (n < 0) {
      if (n == -EAGAIN || n == -EWOULDBLOCK) break;
      continue;  // a failure the endpoint already reported; what waits still counts
    }
    Heard heard;
    if (parse(buf.data(), static_cast<size_t>(n), toProbeAddress(from), &heard))
      take(heard, &answers);
  }
  return answers;
}

bool IcmpProber::parse(const uint8_t* m, size_t len, const ProbeAddress& from, Heard* heard) const {
  ProbeAnswer& a = heard->answer;
  a.source = from;
  if (family_ == AF_INET6) {
    if (len < icmp6::kHeaderSize) return false;
    a.icmpType = m[0];
    a.icmpCode = m[1];
    if (m[0] == icmp6::kEchoReply) {
      heard->identifier = loadBe16(m + 4);
      heard->sequence = loadBe16(m + 6);
      // A reply comes from the probed host itself. An error usually comes from a router, so there
      // the quoted destination names the probe instead.
      heard->about = from;
      a.outcome = ProbeOutcome::Reached;
      return true;
    }
    const icmp6::QuotedEcho q = icmp6::quotedEcho(m, len);
    // A quote follows the ICMPv6 header, so offset 0 can only mean that no echo was found.
    if (q.offset == 0) return false;
    heard->identifier = loadBe16(m + q.offset + 4);
    heard->sequence = loadBe16(m + q.offset + 6);
    heard->about.family = AF_INET6;
    std::memcpy(heard->about.bytes, q.destination.data(), 16);
    if (m[0] == icmp6::kTimeExceeded) {
      a.outcome = ProbeOutcome::TimeExceeded;
    } else if (m[0] == icmp6::kPacketTooBig) {
      a.outcome = ProbeOutcome::FragmentationNeeded;
      a.mtu = loadBe32(m + 4);
    } else {
      a.outcome = ProbeOutcome::Unreachable;
    }
    return true;
  }
  const size_t at = icmp::icmpOffset(m, len);
  if (at == 0) return false;
  const uint8_t* msg = m + at;
  a.icmpType = msg[0];
  a.icmpCode = msg[1];
  if (msg[0] == icmp::kEchoReply) {
    heard->identifier = loadBe16(msg + 4);
    heard->sequence = loadBe16(msg + 6);
    heard->about = from;
    a.outcome = ProbeOutcome::Reached;
    return true;
  }
  if (msg[0] != icmp::kTimeExceeded && msg[0] != icmp::kDestinationUnreachable &&
      msg[0] != kParameterProblem4)
    return false;
  const size_t quoteAt = at + icmp::kIcmpHeaderSize;
  if (len < quoteAt + icmp::kIpHeaderSize) return false;
  const uint8_t* quote = m + quoteAt;
  // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes, 0x46 gives 24 with options.
  const size_t quotedHeader = size_t{quote[0] & 0x0Fu} * 4;
  if ((quote[0] >> 4) != 4 || quotedHeader < icmp::kIpHeaderSize || quote[9] != 1) return false;
  // Checked apart from the length above, because the quoted header must be read to learn where the
  // echo starts. With the message at offset 20 and a plain quoted header, 28 + 20 + 8 = 56 bytes
  // are needed.
  if (len < quoteAt + quotedHeader + icmp::kIcmpHeaderSize) return false;
  const uint8_t* echo = quote + quotedHeader;
  if (echo[0] != icmp::kEchoRequest) return false;
  heard->identifier = loadBe16(echo + 4);
  heard->sequence = loadBe16(echo + 6);
  heard->about = ipv4At(quote + 16);
  if (msg[0] == icmp::kTimeExceeded) {
    a.outcome = ProbeOutcome::TimeExceeded;
  } else if (msg[0] == icmp::kDestinationUnreachable && msg[1] == kFragmentationNeeded4) {
    a.outcome = ProbeOutcome::FragmentationNeeded;
    // IPv4 carries the MTU in 16 bits at byte 6, where ICMPv6 uses 32 bits at byte 4.
    a.mtu = loadBe16(msg + 6);
  } else {
    a.outcome = ProbeOutcome::Unreachable;
  }
  return true;
}

void IcmpProber::take(const Heard& heard, std::vector<ProbeAnswer>* answers) {
  if (heard.identifier != identifier_) return;
  for (auto it = underWay_.begin(); it != underWay_.end(); ++it) {
    if (it->sequence != heard.sequence) continue;
    // No other entry has this sequence, so the search ends; the probe stays under way for its real
    // answer.
    if (!sameProbeHost(heard.about, it->request.destination)) return;
    ProbeAnswer answer = heard.answer;
    answer.token = it->request.token;
    answer.rttUs =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - it->sentAt).count();
    answers->push_back(answer);
    // Invalidates the iterator, so the token and send time are read first. A duplicate reply then
    // finds no entry and is ignored.
    underWay_.erase(it);
    return;
  }
}

// An unknown token changes nothing. A reply to a cancelled probe is still read, but take() finds
// no entry for it.
void IcmpProber::cancel(uint64_t token) {
  underWay_.erase(std::remove_if(underWay_.begin(), underWay_.end(),
                                 [&](const UnderWay& p) { return p.request.token == token; }),
                  underWay_.end());
}

void IcmpProber::cancelAll() { underWay_.clear(); }

}  // namespace platform

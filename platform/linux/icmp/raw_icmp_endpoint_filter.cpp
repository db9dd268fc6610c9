#include "platform/linux/icmp/raw_icmp_endpoint_filter.h"

namespace platform {
namespace {

constexpr uint32_t kAccept = 0xFFFF;  // bytes kept: the whole datagram
constexpr uint8_t kEchoReply4 = 0, kUnreachable4 = 3, kTimeExceeded4 = 11, kParameter4 = 12;
constexpr uint8_t kEchoReply6 = 129;

sock_filter statement(uint16_t code, uint32_t k) { return sock_filter{code, 0, 0, k}; }
sock_filter jumpIfEqual(uint32_t k, uint8_t ifTrue, uint8_t ifFalse) {
  return sock_filter{BPF_JMP | BPF_JEQ | BPF_K, ifTrue, ifFalse, k};
}

}  // namespace

std::vector<sock_filter> ownAnswersFilter(bool ipv6, const std::vector<uint16_t>& identifiers) {
  const bool everyReply = identifiers.size() > kMostFilteredIdentifiers;
  const size_t checked = everyReply ? 0 : identifiers.size();
  std::vector<sock_filter> p;
  // A = the ICMP type; on IPv4, X = the IP header's length first.
  const uint16_t indexed = ipv6 ? BPF_ABS : BPF_IND;
  if (!ipv6) p.push_back(statement(BPF_LDX | BPF_B | BPF_MSH, 0));
  p.push_back(statement(BPF_LD | BPF_B | indexed, 0));

  // Layout after the type test: [load identifier] [one test per identifier]
  // [reject] [error types...] [reject] [accept]. Offsets count from the
  // instruction after the jump.
  const std::vector<uint8_t> errors =
      ipv6 ? std::vector<uint8_t>{}
           : std::vector<uint8_t>{kUnreachable4, kTimeExceeded4, kParameter4};
  // ICMPv6: the socket's type filter already admits only the errors we
  // want; every other type that reaches here is accepted.
  const size_t echoBlock = everyReply ? 0 : 1 + checked + 1;
  const size_t errorBlock = ipv6 ? 0 : errors.size() + 1;
  const size_t acceptAt = echoBlock + errorBlock;  // from the instruction after the type test

  if (everyReply) {
    // Echo replies and the error types are all let through.
    p.push_back(jumpIfEqual(ipv6 ? kEchoReply6 : kEchoReply4, static_cast<uint8_t>(acceptAt), 0));
  } else {
    p.push_back(jumpIfEqual(ipv6 ? kEchoReply6 : kEchoReply4, 0, static_cast<uint8_t>(echoBlock)));
    p.push_back(statement(BPF_LD | BPF_H | indexed, 4));
    for (size_t i = 0; i < checked; ++i) {
      const size_t toAccept = acceptAt - 2 - i;  // from the test after this one
      p.push_back(jumpIfEqual(identifiers[i], static_cast<uint8_t>(toAccept), 0));
    }
    p.push_back(statement(BPF_RET | BPF_K, 0));
  }
  if (!ipv6) {
    for (size_t i = 0; i < errors.size(); ++i) {
      const size_t toAccept = errors.size() - i;
      p.push_back(jumpIfEqual(errors[i], static_cast<uint8_t>(toAccept), 0));
    }
    p.push_back(statement(BPF_RET | BPF_K, 0));
  }
  p.push_back(statement(BPF_RET | BPF_K, kAccept));
  return p;
}

}  // namespace platform

#include "platform/linux/icmp/raw_icmp_endpoint_filter.h"

namespace platform {
namespace {

constexpr uint32_t kAccept = 0xFFFF;  // bytes kept: the whole datagram
constexpr uint8_t kEchoReply4 = 0, kUnreachable4 = 3, kTimeExceeded4 = 11, kParameter4 = 12;
constexpr uint8_t kEchoReply6 = 129;
constexpr uint8_t kProtocolIcmp4 = 1, kNextHeaderIcmp6 = 58;
// IPv6: the quoted IPv6 header follows the 8-byte error header; its next
// header field is at 6, the quoted echo request after its 40 bytes.
constexpr uint32_t kQuotedNextHeader6 = 8 + 6;
constexpr uint32_t kQuotedIdentifier6 = 8 + 40 + 4;

sock_filter statement(uint16_t code, uint32_t k) { return sock_filter{code, 0, 0, k}; }
sock_filter jumpIfEqual(uint32_t k, size_t ifTrue, size_t ifFalse) {
  return sock_filter{BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint8_t>(ifTrue),
                     static_cast<uint8_t>(ifFalse), k};
}

// The identifier in A is one of ours: accept, else reject. Appends
// identifiers.size() + 2 instructions.
void appendIdentifierTests(std::vector<sock_filter>& p, const std::vector<uint16_t>& identifiers) {
  const size_t n = identifiers.size();
  for (size_t i = 0; i < n; ++i) p.push_back(jumpIfEqual(identifiers[i], n - i, 0));
  p.push_back(statement(BPF_RET | BPF_K, 0));
  p.push_back(statement(BPF_RET | BPF_K, kAccept));
}

// Loads the identifier of the echo request that an error report quotes;
// a report that quotes anything else is rejected. 8 instructions on IPv4
// (X holds the outer header's length), 3 on IPv6.
void appendQuotedIdentifier(std::vector<sock_filter>& p, bool ipv6) {
  if (ipv6) {
    p.push_back(statement(BPF_LD | BPF_B | BPF_ABS, kQuotedNextHeader6));
    p.push_back(jumpIfEqual(kNextHeaderIcmp6, 1, 0));
    p.push_back(statement(BPF_RET | BPF_K, 0));
    p.push_back(statement(BPF_LD | BPF_H | BPF_ABS, kQuotedIdentifier6));
    return;
  }
  p.push_back(statement(BPF_LD | BPF_B | BPF_IND, 8 + 9));  // the quoted protocol
  p.push_back(jumpIfEqual(kProtocolIcmp4, 1, 0));
  p.push_back(statement(BPF_RET | BPF_K, 0));
  p.push_back(statement(BPF_LD | BPF_B | BPF_IND, 8));  // the quoted header's length
  p.push_back(statement(BPF_ALU | BPF_AND | BPF_K, 0x0F));
  p.push_back(statement(BPF_ALU | BPF_LSH | BPF_K, 2));
  p.push_back(statement(BPF_ALU | BPF_ADD | BPF_X, 0));
  p.push_back(statement(BPF_MISC | BPF_TAX, 0));
  p.push_back(statement(BPF_LD | BPF_H | BPF_IND, 8 + 4));
}

}  // namespace

std::vector<sock_filter> ownAnswersFilter(bool ipv6, const std::vector<uint16_t>& identifiers) {
  const bool everyReply = identifiers.size() > kMostFilteredIdentifiers;
  std::vector<sock_filter> p;
  // A = the ICMP type; on IPv4, X = the IP header's length first.
  if (!ipv6) p.push_back(statement(BPF_LDX | BPF_B | BPF_MSH, 0));
  p.push_back(statement(BPF_LD | BPF_B | (ipv6 ? BPF_ABS : BPF_IND), 0));

  // ICMPv6: the socket's type filter already admits only the echo reply
  // and the errors we want, so whatever is not a reply is an error.
  const std::vector<uint8_t> errors =
      ipv6 ? std::vector<uint8_t>{}
           : std::vector<uint8_t>{kUnreachable4, kTimeExceeded4, kParameter4};
  if (everyReply) {
    // Layout: [type tests] [reject] [accept].
    const uint8_t reply = ipv6 ? kEchoReply6 : kEchoReply4;
    if (ipv6) {
      p.push_back(statement(BPF_RET | BPF_K, kAccept));
      return p;
    }
    p.push_back(jumpIfEqual(reply, errors.size() + 1, 0));
    for (size_t i = 0; i < errors.size(); ++i)
      p.push_back(jumpIfEqual(errors[i], errors.size() - i, 0));
    p.push_back(statement(BPF_RET | BPF_K, 0));
    p.push_back(statement(BPF_RET | BPF_K, kAccept));
    return p;
  }

  // Layout: [type tests] [reject] [echo block] [error block]; each block
  // ends in its own reject and accept, so that no jump is longer than a
  // block.
  const size_t echoBlock = 1 + identifiers.size() + 2;
  if (ipv6) {
    p.push_back(jumpIfEqual(kEchoReply6, 0, echoBlock));
  } else {
    const size_t tests = 1 + errors.size();
    p.push_back(jumpIfEqual(kEchoReply4, tests, 0));
    for (size_t i = 0; i < errors.size(); ++i)
      p.push_back(jumpIfEqual(errors[i], tests - 1 - i + echoBlock, 0));
    p.push_back(statement(BPF_RET | BPF_K, 0));
  }
  p.push_back(statement(BPF_LD | BPF_H | (ipv6 ? BPF_ABS : BPF_IND), 4));
  appendIdentifierTests(p, identifiers);
  appendQuotedIdentifier(p, ipv6);
  appendIdentifierTests(p, identifiers);
  return p;
}

}  // namespace platform

// ICMPv6 as the layer reads it: an arbitrary message checked for an answer
// to our request, its quote located, and an error-queue report (control
// buffer first, then the quoted message) rebuilt into the router's message.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/wire/echo_match.h"
#include "platform/wire/icmp_parse_v6.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const icmp6::Address source{0xfd, 0x13, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
  const icmp6::Address destination{0xfd, 0x13, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};

  // The whole input as one received message.
  const std::vector<uint8_t> message(data, data + size);
  const EchoAnswer a = matchEcho6Answer(message.data(), message.size(), source.data(),
                                        destination.data(), 0x1234, 7);
  if (a.matched && a.data != nullptr && a.data + a.dataSize > message.data() + message.size())
    __builtin_trap();
  const icmp6::QuotedEcho q = icmp6::quotedEcho(message.data(), message.size());
  if (q.offset != 0 && q.offset + icmp6::kHeaderSize > message.size()) __builtin_trap();
  icmp6::isForwardable(message.data(), message.size());

  // Or as one read of the error queue.
  const size_t controlLen = data[0] < size - 3 ? data[0] : size - 3;
  const size_t cap = static_cast<size_t>(data[1]) * 8;
  const bool withIdentifier = data[2] & 1;
  const std::vector<uint8_t> control(data + 3, data + 3 + controlLen);
  const std::vector<uint8_t> quoted(data + 3 + controlLen, data + size);
  icmp6::ErrorReport r;
  r.control = icmp::parseControl(control.data(), control.size());
  r.originalDestination = destination;
  r.localAddr = source;
  r.quoted = quoted.data();
  r.quotedLen = quoted.size();
  if (withIdentifier) r.identifier = 0x1234;
  std::vector<uint8_t> out(cap);
  const size_t n = icmp6::messageFromErrorReport(r, out.data(), out.size());
  if (n > out.size() || n > icmp6::kMinimumMtu) __builtin_trap();
  if (n > 0 && icmp6::checksum(*r.control.offender6, source, out.data(), n) != 0) __builtin_trap();
  return 0;
}

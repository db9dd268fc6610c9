// A stand-in for netsonde-icmp-helper that answers its first request only
// after the endpoint has given up waiting for it, and every later one at
// once: the length for a send, 0 for anything else.
// It ends when the control channel closes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/wire/icmp_helper_protocol.h"

namespace {

using namespace platform::helper;

void answer(uint8_t kind, int32_t result) {
  uint8_t record[kHeaderSize];
  uint32_t argument;
  std::memcpy(&argument, &result, 4);
  encode(kind, argument, nullptr, 0, record, sizeof record);
  ::send(kControlFd, record, sizeof record, MSG_NOSIGNAL);
}

}  // namespace

int main() {
  answer(kReady, 0);
  uint8_t record[kHeaderSize + kMaxEchoMessage];
  for (int served = 0;; ++served) {
    const ssize_t n = ::recv(kControlFd, record, sizeof record, 0);
    if (n <= 0) return 0;
    const auto m = decode(record, static_cast<size_t>(n));
    int32_t result = 0;
    if (m && (m->kind == kSend || m->kind == kSendTo)) result = static_cast<int32_t>(m->payloadLen);
    if (served == 0) {
      sleep(6);  // past the endpoint's five seconds
      result = -99;
    }
    answer(kResult, result);
  }
}

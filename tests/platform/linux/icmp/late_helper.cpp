// A stand-in for netsonde-icmp-helper that opens endpoints at once, answers
// the first request after that only once the endpoint has given up waiting
// for it, and every later one at once: the bytes an echo request would take
// for an echo, 0 for anything else. It ends when the control channel closes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/wire/icmp_helper_protocol.h"

namespace {

using namespace platform::helper;

void answer(uint8_t kind, const Message& request, int32_t result) {
  Message m;
  m.kind = kind;
  m.endpoint = request.endpoint;
  m.tag = request.tag;
  std::memcpy(&m.argument, &result, 4);
  uint8_t record[kHeaderSize];
  encode(m, record, sizeof record);
  ::send(kControlFd, record, sizeof record, MSG_NOSIGNAL);
}

}  // namespace

int main() {
  answer(kReady, Message{}, 0);
  uint8_t record[kMaxRecord];
  std::vector<int> channels;  // kept open, so that no endpoint sees a hang-up
  for (int served = 0;;) {
    alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(int))];
    iovec iov{record, sizeof record};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(kControlFd, &msg, 0);
    if (n <= 0) return 0;
    if (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr && c->cmsg_type == SCM_RIGHTS) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
      channels.push_back(fd);
    }
    const auto m = decode(record, static_cast<size_t>(n));
    if (!m) continue;
    int32_t result = 0;
    if (m->kind == kEcho) result = static_cast<int32_t>(8 + m->payloadLen - kEchoPrefix);
    if (m->kind != kOpen && served++ == 0) {
      sleep(6);  // past the endpoint's five seconds
      result = -99;
    }
    answer(kResult, *m, result);
  }
}

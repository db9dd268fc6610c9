// A stand-in for netsonde-icmp-helper that opens endpoints at once, answers
// the first bind only once the endpoint has given up waiting for it, and
// every later request at once: the bytes an echo request would take for an
// echo, but -EACCES for one to 192.0.2.1, and 0 for anything else. An echo
// that asks for its result on the data channel gets -ENETUNREACH there, as
// after a route went away. It ends when the control channel closes.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>

#include "platform/wire/icmp_helper_protocol.h"

namespace {

using namespace platform::helper;

void answer(int fd, uint8_t kind, const Message& request, int32_t result) {
  Message m;
  m.kind = kind;
  m.endpoint = request.endpoint;
  m.tag = request.tag;
  std::memcpy(&m.argument, &result, 4);
  uint8_t record[kHeaderSize];
  encode(m, record, sizeof record);
  ::send(fd, record, sizeof record, MSG_NOSIGNAL);
}

}  // namespace

int main() {
  answer(kControlFd, kReady, Message{}, 0);
  uint8_t record[kMaxRecord];
  std::map<uint16_t, int> channels;  // kept open, so that no endpoint sees a hang-up
  for (bool binds = false;;) {
    alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(int))];
    iovec iov{record, sizeof record};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(kControlFd, &msg, 0);
    if (n <= 0) return 0;
    const auto m = decode(record, static_cast<size_t>(n));
    if (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr && c->cmsg_type == SCM_RIGHTS) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
      if (m) channels[m->endpoint] = fd;
    }
    if (!m) continue;
    int32_t result = 0;
    if (m->kind == kEcho) {
      if (echoOrder(*m).resultOnData) {
        if (channels.count(m->endpoint) != 0)
          answer(channels[m->endpoint], kResult, *m, -ENETUNREACH);
        continue;
      }
      result = m->argument == inet_addr("192.0.2.1")
                   ? -EACCES
                   : static_cast<int32_t>(8 + m->payloadLen - kEchoPrefix);
    }
    if (m->kind == kBind && !binds) {
      binds = true;
      sleep(6);  // past the endpoint's five seconds
      result = -99;
    }
    answer(kControlFd, kResult, *m, result);
  }
}

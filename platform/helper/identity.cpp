#include "platform/helper/identity.h"

#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::helper {
namespace {

// Random picks first (cheap while few identifiers are taken), then every
// identifier in turn from a random start, so that a crowded table still
// yields the one left free.
constexpr int kRandomTries = 32;

// A ping socket of either family that refuses to share its identifier: ping
// sockets share by default, and the identifiers of both families are one
// table, so one socket holds the identifier for both.
int reservingSocket(int* family) {
  constexpr int kinds[][2] = {{AF_INET, IPPROTO_ICMP}, {AF_INET6, IPPROTO_ICMPV6}};
  for (const auto& kind : kinds) {
    const int f = kind[0];
    const int s = socket(f, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, kind[1]);
    if (s < 0) continue;
    const int off = 0;
    const int smallest = 1;
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &off, sizeof off) != 0) {
      close(s);
      continue;
    }
    // It never reads: what the kernel queues there is dropped soon.
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
    *family = f;
    return s;
  }
  return -1;
}

int bindIdentifier(int s, int family, uint16_t id) {
  int rc;
  if (family == AF_INET) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(id);
    rc = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(id);
    rc = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  return rc == 0 ? 0 : -errno;
}

}  // namespace

bool randomBytes(void* out, unsigned size) {
  auto* p = static_cast<uint8_t*>(out);
  for (unsigned got = 0; got < size;) {
    const ssize_t n = getrandom(p + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<unsigned>(n);
  }
  return true;
}

int drawIdentity(Identity* out) {
  uint16_t picks[kRandomTries + 1];
  if (!randomBytes(picks, sizeof picks) || !randomBytes(&out->firstSequence, 2)) return -EIO;
  out->identifier = picks[0];
  out->reservation = -1;
  int family = 0;
  const int s = reservingSocket(&family);
  // Not admitted to ping sockets: the identifier stays unpredictable, and
  // unheld (the manual page says for whom that matters).
  if (s < 0) return 0;
  // Identifier 0 is what an unbound ping socket asks for "any": never ours.
  for (uint32_t i = 0; i < kRandomTries + 65536u; ++i) {
    const uint16_t id =
        i < kRandomTries ? picks[i + 1] : static_cast<uint16_t>(picks[0] + (i - kRandomTries));
    if (id == 0) continue;
    const int err = bindIdentifier(s, family, id);
    if (err == 0) {
      out->identifier = id;
      out->reservation = s;
      return 0;
    }
    if (err != -EADDRINUSE) {
      // The kernel refuses binding altogether: as without ping sockets.
      close(s);
      return 0;
    }
  }
  close(s);
  return -EADDRINUSE;
}

}  // namespace platform::helper

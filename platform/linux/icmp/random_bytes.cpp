#include "platform/linux/icmp/random_bytes.h"

#include <cerrno>

#include "platform/linux/system_calls.h"

namespace platform {
namespace {

// A call interrupted by a signal gives fewer bytes; this many tries are
// far more than one can meet.
constexpr int kDraws = 16;

}  // namespace

int drawRandom(uint8_t* out, size_t len) {
  for (int attempt = 0; attempt < kDraws; ++attempt) {
    const ssize_t n = sys().getrandom(out, len, 0);
    if (n == static_cast<ssize_t>(len)) return 0;
    if (n < 0 && errno != EINTR) return errno;
  }
  return EAGAIN;
}

}  // namespace platform

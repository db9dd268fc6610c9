#include "platform/helper/reply_filter.h"

#include <linux/filter.h>
#include <sys/socket.h>

#include <cerrno>
#include <iterator>

namespace platform::helper {
namespace {

constexpr uint32_t kKeep = 0xFFFFFFFFu;

}  // namespace

int attachReplyFilter(int raw, uint16_t identifier, bool ipv6) {
  // Jumps count the instructions skipped; both programs end in the same
  // three: keep, drop, and the echo reply's identifier test before them.
  sock_filter v4[] = {
      BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),                 // X = IP header length
      BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),                  // A = ICMP type
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 3, 0),           // echo reply
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 3, 4, 0),           // unreachable
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 11, 3, 0),          // time exceeded
      BPF_STMT(BPF_RET | BPF_K, 0),                           //
      BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),                  // A = identifier
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 0, 1),  //
      BPF_STMT(BPF_RET | BPF_K, kKeep),                       //
      BPF_STMT(BPF_RET | BPF_K, 0),                           //
  };
  sock_filter v6[] = {
      BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 0),                  // A = ICMPv6 type
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 129, 3, 0),         // echo reply
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 1, 4, 0),           // unreachable
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 3, 3, 0),           // time exceeded
      BPF_STMT(BPF_RET | BPF_K, 0),                           //
      BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 4),                  // A = identifier
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 0, 1),  //
      BPF_STMT(BPF_RET | BPF_K, kKeep),                       //
      BPF_STMT(BPF_RET | BPF_K, 0),                           //
  };
  sock_fprog program{};
  if (ipv6) {
    program.len = static_cast<unsigned short>(std::size(v6));
    program.filter = v6;
  } else {
    program.len = static_cast<unsigned short>(std::size(v4));
    program.filter = v4;
  }
  if (setsockopt(raw, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0) return -errno;
  return 0;
}

}  // namespace platform::helper

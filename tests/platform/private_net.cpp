#include "private_net.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform_test {

bool enterPrivateNetwork(std::string* why) {
  if (::geteuid() != 0) {
    *why = "needs root for a private network namespace";
    return false;
  }
  if (::unshare(CLONE_NEWNET) != 0) {
    *why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
    return false;
  }
  // The order matters: a route needs its device up, a chain its table, and a rule its chain. The
  // drop sits at prerouting, ahead of local delivery, so the sender hears nothing at all. The
  // chain named local starts empty and is filled by the loop over kRejectingHosts.
  const char* steps[] = {
      "ip link set lo up",
      "ip route add 10.99.1.0/24 dev lo",
      "nft add table ip silent",
      "nft add chain ip silent in '{ type filter hook prerouting priority 0; }'",
      "nft add rule ip silent in ip daddr 10.99.1.2 drop",
      "nft add chain ip silent local '{ type filter hook input priority 0; }'",
  };
  for (const char* step : steps) {
    const std::string quiet = std::string(step) + " >/dev/null 2>&1";
    if (std::system(quiet.c_str()) != 0) {
      *why = std::string("lab step failed: ") + step;
      return false;
    }
  }
  for (const auto& r : kRejectingHosts) {
    const std::string add = std::string("ip addr add ") + r.address + "/32 dev lo";
    const std::string rule = std::string("nft add rule ip silent local ip daddr ") + r.address +
                             " icmp type echo-request reject with icmp type " + r.nftType;
    for (const std::string& step : {add, rule})
      if (std::system((step + " >/dev/null 2>&1").c_str()) != 0) {
        *why = "lab step failed: " + step;
        return false;
      }
  }
  return true;
}

}  // namespace platform_test

/*
 * Gives a test process a network of its own by moving it into new Linux namespaces and setting
 * them up with the ip and nft commands. Both entry functions check for root, unshare, then run
 * their steps in order and stop at the first failure, with its reason in *why. Steps already taken
 * are not undone, so after a failure past unshare the caller is still in the new, partly built
 * namespace.
 */
#include "private_net.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace platform_test {

bool enterPrivateNetwork(std::string* why) {
  if (::geteuid() != 0) {
    *why = "needs root for a private network namespace";
    return false;
  }
  // Only the calling thread moves; threads and child processes started afterwards inherit the
  // namespace, among them the shells that run the steps below.
  if (::unshare(CLONE_NEWNET) != 0) {
    *why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
    return false;
  }
  // Order matters: a route needs its link up, a chain its table, a rule its chain. The drop
  // happens in prerouting, when the packet comes back in over loopback, so the send succeeds and
  // the sender hears nothing.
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
  // The /32 makes each address local, so an echo request to it reaches the input hook, where the
  // rule answers with the chosen ICMP error before the kernel can reply. Other traffic to the
  // address is not matched.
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

namespace platform_test {

bool enterLocalHostLab(std::string* why) {
  if (::geteuid() != 0) {
    *why = "needs root for private namespaces";
    return false;
  }
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWUTS) != 0) {
    *why = std::string("unshare: ") + std::strerror(errno);
    return false;
  }
  // Mounts made here must not reach the rest of the system.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    *why = std::string("private mounts: ") + std::strerror(errno);
    return false;
  }
  if (::sethostname(kLabHostName, std::strlen(kLabHostName)) != 0) {
    *why = std::string("sethostname: ") + std::strerror(errno);
    return false;
  }
  // This must be a writable array: mkstemp replaces the X's in place, and the later calls use the
  // resulting name.
  char hostsPath[] = "/tmp/netsonde-hosts-XXXXXX";
  const int fd = ::mkstemp(hostsPath);
  if (fd < 0) {
    *why = "no temporary hosts file";
    return false;
  }
  ::close(fd);
  {
    // The inner scope closes the stream, and so flushes the text, before the file is mounted over
    // /etc/hosts.
    std::ofstream hosts(hostsPath);
    hosts << "127.0.0.1\tlocalhost\n127.0.1.1\t" << kLabHostName << "\n";
  }
  const bool mounted = ::mount(hostsPath, "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
  ::unlink(hostsPath);  // the mount keeps it while the process lives
  if (!mounted) {
    *why = std::string("bind mount of /etc/hosts: ") + std::strerror(errno);
    return false;
  }
  const std::string steps[] = {
      "ip link set lo up",
      "ip link add lab0 type veth peer name lab1",
      std::string("ip addr add ") + kLabSecondary + "/24 dev lab1",
      std::string("ip addr add ") + kLabPrimary + "/24 dev lab0",
      "ip link set lab1 up",
      "ip link set lab0 up",
      "ip route add default via 10.99.2.254 dev lab0",
  };
  for (const auto& step : steps)
    if (std::system((step + " >/dev/null 2>&1").c_str()) != 0) {
      *why = "lab step failed: " + step;
      return false;
    }
  return true;
}

}  // namespace platform_test

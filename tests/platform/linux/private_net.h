// Moves the test process into a network namespace of its own, with
// loopback up, a silent destination (10.99.1.2 is routed over loopback and
// every packet to it is dropped) and local addresses that answer echo
// requests with an ICMP unreachable error. The namespace ends with the
// process.
#pragma once

#include <cstdint>
#include <string>

namespace platform_test {

constexpr const char* kSilentHost = "10.99.1.2";

struct RejectingHost {
  const char* address;
  const char* nftType;  // the error it answers with, as nft names it
  uint32_t status;      // what the echo service reports for it
};
constexpr RejectingHost kRejectingHosts[] = {
    {"10.99.1.3", "net-unreachable", 11002},
    {"10.99.1.4", "host-unreachable", 11003},
    {"10.99.1.5", "prot-unreachable", 11004},
    {"10.99.1.6", "port-unreachable", 11005},
};

// False, with the reason, when it cannot be made (no root, no nft).
bool enterPrivateNetwork(std::string* why);

// A stock Debian desktop in miniature: the host is named kLabHostName, its
// hosts file maps that name to 127.0.1.1, and it has two interfaces, the
// default route leaving by the one with kLabPrimary. Private network,
// mount and host-name namespaces of the process.
constexpr const char* kLabHostName = "labhost";
constexpr const char* kLabPrimary = "10.99.2.1";
constexpr const char* kLabSecondary = "10.99.3.1";
bool enterLocalHostLab(std::string* why);

}  // namespace platform_test

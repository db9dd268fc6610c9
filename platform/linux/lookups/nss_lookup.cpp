/*
 * Asks the system's name service for hosts, addresses and services, and copies each answer into
 * plain records that own their data. The name and address lookups go through one helper, which
 * retries with a larger scratch buffer and folds the calls' two error values into one WSA code.
 * The getaddrinfo lookup merges both families into one list without repeats, and the service
 * lookup has a retry loop of its own. The calls block, so the asynchronous layer runs the host
 * lookups on its workers.
 */
#include "platform/linux/lookups/nss_lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/linux/system_calls.h"
#include "platform/linux/wsa_error.h"
#include "platform/types.h"

namespace platform {
namespace {

// NSS wants scratch space for the record it builds; grow it on ERANGE up to
// a bound well beyond anything a 1024-byte reply area could take.
constexpr size_t kFirstScratch = 2048;
constexpr size_t kMostScratch = 1 << 20;

// Copies everything out, because the pointers in a hostent lead into the caller's scratch buffer,
// which is gone once the lookup returns. A record whose family and address length do not match
// gives names but no addresses.
HostData toHostData(const hostent& h) {
  HostData d;
  d.name = h.h_name ? h.h_name : "";
  for (char** a = h.h_aliases; a && *a; ++a) d.aliases.emplace_back(*a);
  if (h.h_addrtype == AF_INET && h.h_length == 4)
    for (char** p = h.h_addr_list; p && *p; ++p) {
      Ipv4 addr{};
      std::memcpy(addr.data(), *p, 4);
      d.addresses.push_back(addr);
    }
  if (h.h_addrtype == AF_INET6 && h.h_length == 16)
    for (char** p = h.h_addr_list; p && *p; ++p) {
      std::array<uint8_t, 16> addr{};
      std::memcpy(addr.data(), *p, 16);
      d.addresses6.push_back(addr);
    }
  return d;
}

template <typename Call>
int32_t runHostLookup(Call call, HostData* out) {
  std::vector<char> scratch(kFirstScratch);
  for (;;) {
    hostent h{};
    hostent* result = nullptr;
    int herr = 0;
    const int rc = call(&h, scratch.data(), scratch.size(), &result, &herr);
    // The buffer doubles from 2048 and reaches 1048576 after nine steps; an ERANGE at that size
    // falls through to ENOBUFS below.
    if (rc == ERANGE && scratch.size() < kMostScratch) {
      scratch.resize(scratch.size() * 2);
      continue;
    }
    if (rc == 0 && result != nullptr) {
      *out = toHostData(*result);
      // The record is already in *out at this point, so a caller can get NO_DATA together with
      // names.
      if (out->addresses.empty() && out->addresses6.empty()) return wsa::NO_DATA_;
      return 0;
    }
    if (rc == ERANGE) return wsa::ENOBUFS_;
    // The system failed the lookup itself, as when no descriptor is left for
    // the hosts file or the resolver's socket: that error, not "not found".
    if (herr == NETDB_INTERNAL && rc != 0) return wsaFromErrno(rc);
    // An unknown name can come back as rc 0 with a null result; if herr was left at 0 too, it
    // counts as not found. The flag is false for h_errno values and true for getaddrinfo's codes.
    return wsaFromResolver(herr == 0 ? HOST_NOT_FOUND : herr, false);
  }
}

}  // namespace

// An empty name means the local host and is never put to NSS. For a local name a failed lookup is
// no error: a record is made up below and the result is 0.
int32_t lookupHostByName(const char* name, HostData* out) {
  if (name == nullptr) return wsa::EFAULT_;
  const bool local = name[0] == '\0' || isLocalHostName(name);
  HostData found;
  const int32_t err =
      name[0] == '\0'
          ? int32_t{wsa::HOST_NOT_FOUND_}
          : runHostLookup([name](hostent* h, char* b, size_t n, hostent** r,
                                 int* e) { return sys().gethostbyname_r(name, h, b, n, r, e); },
                          &found);
  if (!local) {
    if (err == 0) *out = std::move(found);
    return err;
  }
  // The local host keeps whatever names NSS gives it, with the addresses of
  // its interfaces in place of the hosts file's.
  if (err != 0) {
    // Zeroed and one byte longer than the size passed, so the text ends in a null even if the name
    // is cut short.
    char own[256] = {};
    sys().gethostname(own, sizeof own - 1);
    // Drops the names that a NO_DATA answer may have left behind.
    found = HostData{};
    found.name = name[0] != '\0' ? name : own;
  }
  // Only the IPv4 list is replaced; IPv6 addresses from NSS stay as they are.
  found.addresses = localHostAddresses();
  *out = std::move(found);
  return 0;
}

int32_t lookupHostByAddr(const Ipv4& addr, HostData* out) {
  return runHostLookup(
      [&addr](hostent* h, char* b, size_t n, hostent** r, int* e) {
        return sys().gethostbyaddr_r(addr.data(), 4, AF_INET, h, b, n, r, e);
      },
      out);
}

int32_t lookupHostByAddr6(const std::array<uint8_t, 16>& addr, HostData* out) {
  return runHostLookup(
      [&addr](hostent* h, char* b, size_t n, hostent** r, int* e) {
        return sys().gethostbyaddr_r(addr.data(), 16, AF_INET6, h, b, n, r, e);
      },
      out);
}

int32_t lookupAddrInfo(const char* name, AddrInfoData* out) {
  if (name == nullptr) return wsa::EFAULT_;
  if (name[0] == '\0') return wsa::HOST_NOT_FOUND_;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // One socket type, so that each address comes once and not once a type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* list = nullptr;
  const int rc = sys().getaddrinfo(name, nullptr, &hints, &list);
  if (rc != 0) {
    // With EAI_SYSTEM the cause is in errno, so it is read before any other call can change it.
    if (rc == EAI_SYSTEM) return wsaFromErrno(errno);
    return wsaFromResolver(rc, true);
  }
  AddrInfoData d;
  if (list != nullptr && list->ai_canonname != nullptr) d.canonName = list->ai_canonname;
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    // Zeroed in full because the duplicate test compares whole structures byte by byte; fields not
    // set below must be equal for equal addresses.
    SockAddrInet address{};
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
      address.Ipv4.sin_family = AF_INET_;
      std::memcpy(address.Ipv4.sin_addr, &in->sin_addr, 4);
    } else if (a->ai_family == AF_INET6 && a->ai_addrlen >= sizeof(sockaddr_in6)) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
      address.Ipv6.sin6_family = AF_INET6_;
      std::memcpy(address.Ipv6.sin6_addr, &in6->sin6_addr, 16);
      // Keeps the same link-local address on two interfaces as two entries.
      address.Ipv6.sin6_scope_id = in6->sin6_scope_id;
    } else {
      continue;
    }
    const bool seen = std::any_of(d.addresses.begin(), d.addresses.end(), [&](const auto& b) {
      return std::memcmp(&b, &address, sizeof address) == 0;
    });
    if (!seen) d.addresses.push_back(address);
  }
  sys().freeaddrinfo(list);
  if (d.addresses.empty()) return wsa::NO_DATA_;
  *out = std::move(d);
  return 0;
}

// The port goes to the system without a swap, as getservbyport_r also wants network order: on a
// little-endian machine port 80 arrives as 20480.
int32_t lookupServiceByPort(uint16_t portNetOrder, const char* proto, ServData* out) {
  std::vector<char> scratch(kFirstScratch);
  for (;;) {
    servent s{};
    servent* result = nullptr;
    const int rc =
        sys().getservbyport_r(portNetOrder, proto, &s, scratch.data(), scratch.size(), &result);
    if (rc == ERANGE && scratch.size() < kMostScratch) {
      scratch.resize(scratch.size() * 2);
      continue;
    }
    // A port with no entry gives rc 0 and a null result. Any failure other than ERANGE is reported
    // as NO_DATA as well.
    if (rc != 0 || result == nullptr) return rc == ERANGE ? wsa::ENOBUFS_ : wsa::NO_DATA_;
    ServData d;
    d.name = s.s_name ? s.s_name : "";
    for (char** a = s.s_aliases; a && *a; ++a) d.aliases.emplace_back(*a);
    d.portNetOrder = static_cast<uint16_t>(s.s_port);
    d.proto = s.s_proto ? s.s_proto : "";
    *out = std::move(d);
    return 0;
  }
}

}  // namespace platform

/*
 * Resolves a host to one address, and addresses to names, through asynchronous requests that post
 * a message to a window when done. resolve either sets resolved_ at once or starts the single
 * forward request, while wantName starts a reverse request for an address not asked about before.
 * Each request writes into an area held by its own entry, which has to live as long as the
 * request. poll takes the messages and matches them by task handle; results then wait for
 * takeResolved and nameOf.
 */
#include "net/watch/watch_lookups.h"

#include <cstring>

#include "net/host_text.h"
#include "net/idna_names.h"

namespace net {

namespace {

constexpr int32_t kAreaSize = 4096;

std::optional<WatchAddress> fromSockAddr(const platform::SockAddrInet& a) {
  WatchAddress w;
  if (a.si_family == platform::AF_INET_) {
    w.family = platform::AF_INET_;
    std::memcpy(w.bytes.data(), a.Ipv4.sin_addr, 4);
    return w;
  }
  if (a.si_family == platform::AF_INET6_) {
    w.family = platform::AF_INET6_;
    std::memcpy(w.bytes.data(), a.Ipv6.sin6_addr, 16);
    w.scope = a.Ipv6.sin6_scope_id;
    return w;
  }
  return std::nullopt;
}

}  // namespace

WatchLookups::WatchLookups(platform::LookupApi& lookups, platform::HWND hwnd)
    : lookups_(lookups),
      hwnd_(hwnd),
      message_(lookups.RegisterWindowMessageA("NETSONDE_WATCH_READY")) {}

WatchLookups::~WatchLookups() {
  // A cancelled request never writes its area, so the areas may go.
  if (forward_.task != 0) lookups_.WSACancelAsyncRequest(forward_.task);
  for (const auto& [task, r] : reverse_) lookups_.WSACancelAsyncRequest(task);
}

// The request is cancelled before its area is released, since it would otherwise write into freed
// memory. If its completion message is already queued, poll later finds no entry for the task and
// completeReverse drops it.
void WatchLookups::cancelResolve() {
  if (forward_.task != 0) lookups_.WSACancelAsyncRequest(forward_.task);
  forward_ = Forward{};
  resolved_.reset();
}

void WatchLookups::resolve(const std::string& host) {
  cancelResolve();
  // A zone given by name is the resolver's to find; one that names no
  // interface would leave the address without one, and probes would go out
  // of whichever interface the kernel picks.
  const auto literal = addressLiteral(host);
  const auto numeric = parseWatchAddress(host);
  const bool zoneByName = literal && numeric && numeric->family == platform::AF_INET6_ &&
                          !literal->zone.empty() && numeric->scope == 0;
  if (numeric && !zoneByName) {
    resolved_ = Resolved{true, *numeric};
    return;
  }
  // As the pages ask: a name beyond ASCII in its IDNA form.
  const auto asked = zoneByName ? std::optional<std::string>(literal->text) : lookupName(host);
  if (!asked) {
    resolved_ = Resolved{};
    return;
  }
  forward_.area = std::make_unique<Area>();
  forward_.zoneByName = zoneByName;
  char* area = forward_.area->bytes.data();
  forward_.addrInfo = true;
  forward_.task = lookups_.WSAAsyncGetAddrInfo(hwnd_, message_, asked->c_str(), area, kAreaSize);
  // A zone given by name gets no second try: the older lookup brings back IPv4 here, which carries
  // no scope, and completeForward would turn it down.
  if (forward_.task == 0 && !zoneByName) {
    // A layer without the address lookup still finds IPv4 addresses.
    forward_.addrInfo = false;
    forward_.task =
        lookups_.WSAAsyncGetHostByName(hwnd_, message_, asked->c_str(), area, kAreaSize);
  }
  if (forward_.task == 0) {
    forward_ = Forward{};
    resolved_ = Resolved{};
  }
}

std::optional<WatchLookups::Resolved> WatchLookups::takeResolved() {
  auto r = resolved_;
  resolved_.reset();
  return r;
}

void WatchLookups::wantName(const WatchAddress& address) {
  if (address.empty() || names_.count(address) > 0) return;
  // The empty entry marks the address as asked, so neither a repeated call nor a failed lookup
  // leads to a second request.
  names_[address] = std::string();
  auto area = std::make_unique<Area>();
  const int32_t length = address.family == platform::AF_INET6_ ? 16 : 4;
  const platform::HANDLE task = lookups_.WSAAsyncGetHostByAddr(
      hwnd_, message_, reinterpret_cast<const char*>(address.bytes.data()), length, address.family,
      area->bytes.data(), kAreaSize);
  // Moving the pointer leaves the area itself where it is, so the address handed to the request
  // stays valid. With no task, the area is freed here and the name stays empty.
  if (task != 0) reverse_[task] = Reverse{address, std::move(area)};
}

std::string WatchLookups::nameOf(const WatchAddress& address) const {
  const auto it = names_.find(address);
  return it == names_.end() ? std::string() : it->second;
}

bool WatchLookups::pending() const { return forward_.task != 0 || !reverse_.empty(); }

// True means that a message was taken, even one left by a cancelled request, not that resolved_ is
// set.
bool WatchLookups::poll() {
  bool any = false;
  platform::MSG msg{};
  while (lookups_.PeekMessageA(&msg, hwnd_, message_, message_, platform::PM_REMOVE_) != 0) {
    any = true;
    const auto task = static_cast<platform::HANDLE>(msg.wParam);
    // The high word carries the error: 0x2AF90000 gives 11001, host not found, and 0 means
    // success.
    const int error = static_cast<int>((msg.lParam >> 16) & 0xFFFF);
    if (task == forward_.task)
      completeForward(error);
    else
      completeReverse(task, error);
  }
  return any;
}

void WatchLookups::completeForward(int error) {
  Resolved r;
  if (error == 0) {
    const char* area = forward_.area->bytes.data();
    if (forward_.addrInfo) {
      platform::AddrInfoRecord record;
      std::memcpy(&record, area, sizeof record);
      std::optional<WatchAddress> six;
      // The first IPv4 address wins wherever it stands in the list; the first IPv6 one is used
      // only when there is no IPv4.
      for (int32_t i = 0; record.canonName != nullptr && i < record.count; ++i) {
        const auto a = fromSockAddr(record.addresses[i]);
        if (!a) continue;
        if (a->family == platform::AF_INET_) {
          r = Resolved{true, *a};
          break;
        }
        if (!six) six = a;
      }
      if (!r.found && six) r = Resolved{true, *six};
    } else {
      platform::HostEnt host;
      std::memcpy(&host, area, sizeof host);
      if (host.h_addr_list != nullptr && host.h_addr_list[0] != nullptr && host.h_length == 4) {
        uint32_t v4 = 0;
        std::memcpy(&v4, host.h_addr_list[0], 4);
        r = Resolved{true, ipv4WatchAddress(v4)};
      }
    }
  }
  // An answer without a scope would lose the zone that was asked for, so it counts as not found.
  if (forward_.zoneByName && (r.address.family != platform::AF_INET6_ || r.address.scope == 0))
    r = Resolved{};
  // This frees the area, so the address must have been copied into r by now.
  forward_ = Forward{};
  resolved_ = r;
}

void WatchLookups::completeReverse(platform::HANDLE task, int error) {
  const auto it = reverse_.find(task);
  if (it == reverse_.end()) return;
  if (error == 0) {
    platform::HostEnt host;
    std::memcpy(&host, it->second.area->bytes.data(), sizeof host);
    // h_name points into the area, so the text is copied before the erase below frees it.
    if (host.h_name != nullptr) names_[it->second.address] = host.h_name;
  }
  reverse_.erase(it);
}

}  // namespace net

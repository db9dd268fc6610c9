/*
 * Fills the AS cells through two chained lookups: want() asks for an address's origin, and
 * complete(), called from poll(), stores the AS and asks for its name if that AS is new. asked_
 * holds the requests in flight, while origins_ and names_ double as the record of what was already
 * asked. Answers are taken only inside poll(), so the owner has to keep calling it.
 */
#include "net/watch/asn_lookups.h"

#include <cstring>

#include "net/watch/asn_text.h"

namespace net {

std::vector<std::string> txtRecords(const char* area, size_t size) {
  std::vector<std::string> out;
  size_t at = 0;
  // The records lie back to back, closed by an empty one: "ab\0cd\0\0" steps `at` from 0 to 3 to 6
  // and yields two.
  while (at < size && area[at] != '\0') {
    const void* end = std::memchr(area + at, '\0', size - at);
    if (end == nullptr) break;  // unterminated: not as the layer writes it
    const size_t length = static_cast<size_t>(static_cast<const char*>(end) - (area + at));
    out.emplace_back(area + at, length);
    at += length + 1;
  }
  return out;
}

AsnLookups::AsnLookups(platform::LookupApi& lookups, platform::HWND hwnd)
    : lookups_(lookups),
      hwnd_(hwnd),
      message_(lookups.RegisterWindowMessageA("NETSONDE_WATCH_ASN")) {}

AsnLookups::~AsnLookups() {
  // A cancelled request never writes its area, so the areas may go.
  for (const auto& [task, a] : asked_) lookups_.WSACancelAsyncRequest(task);
}

void AsnLookups::ask(Asked asked, const std::string& name) {
  // Allocated on its own so that the address given to the request stays valid when `asked` moves
  // into the map.
  asked.area = std::make_unique<Area>();
  const platform::HANDLE task =
      lookups_.WSAAsyncGetTxt(hwnd_, message_, name.c_str(), asked.area->bytes.data(),
                              static_cast<int32_t>(asked.area->bytes.size()));
  // A request refused with 0 is dropped and not retried, since its address or AS is already marked
  // as asked.
  if (task != 0) asked_[task] = std::move(asked);
}

void AsnLookups::want(const WatchAddress& address, double nowS) {
  if (address.empty() || origins_.count(address) > 0) return;
  origins_[address] = std::nullopt;
  const std::string name = originQueryName(address);
  if (!name.empty()) ask(Asked{address, 0, nowS, nullptr}, name);
}

std::string AsnLookups::cellOf(const WatchAddress& address) const {
  const auto it = origins_.find(address);
  if (it == origins_.end() || !it->second) return {};
  const auto name = names_.find(*it->second);
  return asnCell(*it->second, name == names_.end() ? std::string() : name->second);
}

bool AsnLookups::poll(double nowS) {
  bool changed = false;
  platform::MSG msg{};
  while (lookups_.PeekMessageA(&msg, hwnd_, message_, message_, platform::PM_REMOVE_) != 0) {
    const auto task = static_cast<platform::HANDLE>(msg.wParam);
    const int error = static_cast<int>((msg.lParam >> 16) & 0xFFFF);
    changed = complete(task, error, nowS) || changed;
  }
  for (auto it = asked_.begin(); it != asked_.end();) {
    if (nowS - it->second.sinceS >= kAnswerWithinS) {
      // Cancelled before the erase, which frees the area the request would write into.
      lookups_.WSACancelAsyncRequest(it->first);
      it = asked_.erase(it);
    } else {
      ++it;
    }
  }
  return changed;
}

bool AsnLookups::complete(platform::HANDLE task, int error, double nowS) {
  const auto it = asked_.find(task);
  // A completion already queued when its request was given up finds no entry here and is ignored.
  if (it == asked_.end()) return false;
  // Moved out first: the area must outlive the erase, and ask() below inserts into the same map.
  Asked asked = std::move(it->second);
  asked_.erase(it);
  if (error != 0 || nowS - asked.sinceS >= kAnswerWithinS) return false;
  const std::vector<std::string> records =
      txtRecords(asked.area->bytes.data(), asked.area->bytes.size());
  if (asked.address) {
    const auto asn = parseOrigin(records);
    if (!asn) return false;
    origins_[*asked.address] = asn;
    if (names_.count(*asn) == 0) {
      names_[*asn] = std::string();
      ask(Asked{std::nullopt, *asn, nowS, nullptr}, asNameQueryName(*asn));
    }
    return true;
  }
  const auto name = parseAsName(records, asked.asn);
  if (!name) return false;
  names_[asked.asn] = *name;
  return true;
}

}  // namespace net

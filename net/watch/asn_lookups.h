// The origin AS of every address that answers, and each AS's name, from the
// IP-to-ASN service's TXT records through the layer's asynchronous lookups.
// Each address and each AS is asked once; an answer that does not come
// within kAnswerWithinS leaves the cell empty for the rest of the watch.
// Completions come under a message number of their own; poll() takes them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/watch/watch_address.h"
#include "platform/lookup_api.h"

namespace net {

class AsnLookups {
 public:
  static constexpr double kAnswerWithinS = 10.0;

  AsnLookups(platform::LookupApi& lookups, platform::HWND hwnd);
  ~AsnLookups();
  AsnLookups(const AsnLookups&) = delete;
  AsnLookups& operator=(const AsnLookups&) = delete;

  // Asks for the origin of `address` unless it was asked for before; `nowS`
  // is any clock in seconds that poll() is given too.
  void want(const WatchAddress& address, double nowS);
  // "AS64500 EXAMPLE-NET", "AS64500" while or when its name is not known,
  // empty while or when the origin is not known.
  std::string cellOf(const WatchAddress& address) const;

  bool pending() const { return !asked_.empty(); }
  // Takes every completion that has come and gives up on lookups older than
  // kAnswerWithinS; true when any cell changed.
  bool poll(double nowS);

 private:
  struct Area {
    alignas(8) std::array<char, 2048> bytes{};
  };
  struct Asked {
    std::optional<WatchAddress> address;  // else the name of `asn`
    uint32_t asn = 0;
    double sinceS = 0;
    std::unique_ptr<Area> area;
  };
  void ask(Asked asked, const std::string& name);
  bool complete(platform::HANDLE task, int error, double nowS);

  platform::LookupApi& lookups_;
  platform::HWND hwnd_;
  uint32_t message_;
  std::map<platform::HANDLE, Asked> asked_;
  std::map<WatchAddress, std::optional<uint32_t>> origins_;  // asked; the AS once known
  std::map<uint32_t, std::string> names_;                    // asked; the name once known
};

// The records in a TXT lookup's area, as the layer writes them.
std::vector<std::string> txtRecords(const char* area, size_t size);

}  // namespace net

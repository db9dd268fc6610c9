// The watch's own lookups through the layer's asynchronous calls: the
// address to watch for a name, and the reverse name of every address that
// answers, each asked once. Completions come on the layer's message queue
// under a message number of the watch's own, so the main window's lookups
// never see them; poll() takes them off.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "net/watch/watch_address.h"
#include "platform/lookup_api.h"

namespace net {

class WatchLookups {
 public:
  WatchLookups(platform::LookupApi& lookups, platform::HWND hwnd);
  ~WatchLookups();
  WatchLookups(const WatchLookups&) = delete;
  WatchLookups& operator=(const WatchLookups&) = delete;

  // Looks `host` up: the first IPv4 address it has, else its first IPv6
  // one; a name beyond ASCII by its IDNA form. An address text needs no
  // lookup and is taken at once, unless its zone is an interface's name,
  // which must be one. A new call drops the lookup under way.
  void resolve(const std::string& host);
  // The outcome of the last resolve(), once; nullopt while none is new.
  struct Resolved {
    bool found = false;
    WatchAddress address;
  };
  std::optional<Resolved> takeResolved();
  // Drops the lookup under way, and any outcome not yet taken.
  void cancelResolve();

  // Asks for the name of `address` unless it was asked for before.
  void wantName(const WatchAddress& address);
  // The name found, empty while unknown or when there is none.
  std::string nameOf(const WatchAddress& address) const;

  // Something is under way that poll() may complete.
  bool pending() const;
  // Takes every completion that has come; true when any did.
  bool poll();

 private:
  struct Area {
    alignas(8) std::array<char, 4096> bytes{};
  };
  struct Forward {
    platform::HANDLE task = 0;
    bool addrInfo = false;
    bool zoneByName = false;  // an IPv6 literal whose zone must name an interface
    std::unique_ptr<Area> area;
  };
  struct Reverse {
    WatchAddress address;
    std::unique_ptr<Area> area;
  };
  void completeForward(int error);
  void completeReverse(platform::HANDLE task, int error);

  platform::LookupApi& lookups_;
  platform::HWND hwnd_;
  uint32_t message_;
  Forward forward_;
  std::optional<Resolved> resolved_;
  std::map<platform::HANDLE, Reverse> reverse_;
  std::map<WatchAddress, std::string> names_;
};

}  // namespace net

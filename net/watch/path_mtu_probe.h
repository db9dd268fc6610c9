// The path MTU search on the wire: one UDP probe that forbids fragmenting
// under way at a time, beside the watch's own probes and whatever their
// protocol. The search starts at 1500 bytes, the MTU of nearly every first
// link (a larger one, as on jumbo-frame networks, reads as 1500).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/watch/path_mtu_search.h"
#include "net/watch/watch_address.h"
#include "net/watch/watch_engine.h"
#include "platform/probe_api.h"

namespace net {

class PathMtuProbe {
 public:
  static constexpr int kFirstLinkMtu = 1500;
  // A probe without an answer this long is lost.
  static constexpr std::chrono::seconds kWait{2};

  PathMtuProbe(platform::ProbeApi* probes, const WatchClock& clock);
  ~PathMtuProbe();
  PathMtuProbe(const PathMtuProbe&) = delete;
  PathMtuProbe& operator=(const PathMtuProbe&) = delete;

  // Searches the path to `target` afresh.
  void start(const WatchAddress& target);
  void stop();

  std::vector<platform::ProbeFd> pollFds() const;
  // Takes the answers that came, times out the probe under way and sends the
  // next; true when the search ended.
  bool poll();

  // The path MTU once found.
  std::optional<int> mtu() const;
  // The hop the narrower link leads to; 0 for none.
  int loweredAt() const { return search_ ? search_->loweredAt() : 0; }
  // "Path MTU 1400 bytes (lowered at hop 2)"; empty before any start or
  // where UDP probes cannot leave.
  std::string text() const;

 private:
  void send();

  platform::ProbeApi* probes_;
  const WatchClock& clock_;
  std::unique_ptr<platform::Prober> prober_;
  std::optional<PathMtuSearch> search_;
  platform::ProbeAddress target_{};
  uint64_t token_ = 0;
  bool underWay_ = false;
  WatchTime sentAt_{};
};

}  // namespace net

// Sends a watch's probes through the layer's echo service, each on a
// worker thread of its own pool: the service's calls block until their
// answer or their time-out. Each worker keeps one echo handle, so that the
// layer matches every answer to the call that asked for it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "net/watch/watch_engine.h"
#include "platform/icmp_api.h"

namespace net {

// What one echo of the service means to a watch, from its reply area.
ProbeAnswer readEchoAnswer(const WatchAddress& target, const void* replyArea);

class EchoProber : public ProbeSender {
 public:
  // Called on a worker thread, once per probe sent, unless stop() came
  // first; it must not call back into the prober.
  using Deliver = std::function<void(const ProbeAnswer&)>;
  // Enough for every echo that may be under way at once, so that the
  // silent hops' echoes never hold up the others': 30 hops a round, rounds
  // 0.3 s apart (the helper's rate), each echo waiting up to 2 s, is 210.
  // Idle workers cost a stack of address space and no processor time.
  static constexpr size_t kMaxWorkers = 256;

  EchoProber(platform::IcmpApi& icmp, const WatchAddress& target, Deliver deliver);
  // Stops and waits for the workers: at most the longest echo under way.
  ~EchoProber() override;
  EchoProber(const EchoProber&) = delete;
  EchoProber& operator=(const EchoProber&) = delete;

  void send(const ProbeRequest& request) override;
  // No echo starts any more and no answer is delivered; returns at once.
  void stop();
  // Every worker has ended (after stop()).
  bool idle() const;
  // Workers that could not open an echo handle: their probes never leave.
  int failedOpens() const { return failedOpens_.load(); }

 private:
  struct Job {
    ProbeRequest request;
    std::chrono::steady_clock::time_point queuedAt;
  };
  void work();
  ProbeAnswer probe(platform::HANDLE handle, const ProbeRequest& request);

  platform::IcmpApi& icmp_;
  const WatchAddress target_;
  const Deliver deliver_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::vector<std::thread> workers_;
  size_t waiting_ = 0;  // workers waiting for a job
  size_t running_ = 0;  // workers not yet ended
  std::atomic<bool> stopped_{false};
  std::atomic<int> failedOpens_{0};
  std::mutex deliverMutex_;
};

}  // namespace net

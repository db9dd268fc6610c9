// An echo service a test scripts: each echo's answer comes from `answer`
// (hop limit in, status and the answering address out), on whatever thread
// calls, and a call may be held as on a silent network.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>

#include "net/watch/watch_address.h"
#include "platform/icmp_api.h"

namespace watchtest {

// By default a time-out from no address, which is also what an echo gets while no script is set.
struct ScriptedAnswer {
  uint32_t status = platform::IP_REQ_TIMED_OUT_;
  net::WatchAddress from;
  uint32_t rttMs = 0;
  bool hold = false;  // waits until released or its time-out
};

class ScriptedEcho : public platform::IcmpApi {
 public:
  // Called without mutex_ held, so a script that keeps state must guard it itself, and it must be
  // set before other threads send.
  std::function<ScriptedAnswer(int hop)> answer;
  // `underway` counts held calls only; a test can wait on it to know that an echo is really
  // blocked.
  std::atomic<int> opened{0}, closed{0}, echoes{0}, underway{0};
  std::atomic<uint32_t> lastTimeoutMs{0};
  std::atomic<bool> noIpv6{false};  // Icmp6CreateFile fails, as on a layer without IPv6

  // Stays in force: echoes held after this return at once, still as time-outs.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }

  platform::HANDLE IcmpCreateFile() override { return open(); }
  platform::HANDLE Icmp6CreateFile() override {
    return noIpv6 ? platform::kInvalidIcmpHandle : open();
  }
  int32_t IcmpCloseHandle(platform::HANDLE) override {
    ++closed;
    return 1;
  }
  // The return value is the number of replies, 1 only on success, but the reply block is filled
  // for the other statuses too. `options` must not be null, and `reply` needs room for a whole
  // IcmpEchoReply, as the size passed is not looked at.
  uint32_t IcmpSendEcho(platform::HANDLE, uint32_t, const void*, uint16_t,
                        const platform::IpOptionInformation* options, void* reply, uint32_t,
                        uint32_t timeoutMs) override {
    const ScriptedAnswer a = run(options->Ttl, timeoutMs);
    platform::IcmpEchoReply r{};
    std::memcpy(r.Address, a.from.bytes.data(), 4);
    r.Status = a.status;
    r.RoundTripTime = a.rttMs;
    // Copied in as bytes, since the caller's buffer is raw memory of no promised alignment.
    std::memcpy(reply, &r, sizeof r);
    return a.status == platform::IP_SUCCESS_ ? 1 : 0;
  }
  uint32_t Icmp6SendEcho2(platform::HANDLE, const platform::SockAddrIn6*,
                          const platform::SockAddrIn6*, const void*, uint16_t,
                          const platform::IpOptionInformation* options, void* reply, uint32_t,
                          uint32_t timeoutMs) override {
    const ScriptedAnswer a = run(options->Ttl, timeoutMs);
    platform::Icmpv6EchoReply r{};
    std::memcpy(r.Address.sin6_addr, a.from.bytes.data(), 16);
    r.Status = a.status;
    r.RoundTripTime = a.rttMs;
    std::memcpy(reply, &r, sizeof r);
    return a.status == platform::IP_SUCCESS_ ? 1 : 0;
  }

 private:
  // Handles are the running count of opens, so the first is 1 and no two are alike.
  platform::HANDLE open() { return static_cast<platform::HANDLE>(++opened); }
  ScriptedAnswer run(int hop, uint32_t timeoutMs) {
    ++echoes;
    lastTimeoutMs = timeoutMs;
    ScriptedAnswer a = answer ? answer(hop) : ScriptedAnswer{};
    if (a.hold) {
      ++underway;
      std::unique_lock lock(mutex_);
      // The predicate makes a release() that came before the wait count as well, so no wake-up is
      // lost.
      cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return released_; });
      --underway;
      // A held echo ends as a time-out whether it was released or ran out; the scripted status is
      // dropped.
      a.status = platform::IP_REQ_TIMED_OUT_;
    }
    return a;
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
};

}  // namespace watchtest

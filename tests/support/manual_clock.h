// Time that passes only when a test says so, for the window's time limit.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "app/window/time_limit_clock.h"

namespace support {

class ManualClock : public TimeLimitClock {
 public:
  void arm(int intervalMs, std::function<void()> expire) override {
    due_ = now_ + intervalMs;
    expire_ = std::move(expire);
  }
  void disarm() override { due_.reset(); }
  bool armed() const { return due_.has_value(); }
  // Lets `ms` pass; the limit runs out the moment its time is reached.
  void advance(long long ms) {
    now_ += ms;
    if (due_ && now_ >= *due_) {
      due_.reset();
      auto expire = std::move(expire_);
      expire();
    }
  }

 private:
  long long now_ = 0;
  std::optional<long long> due_;
  std::function<void()> expire_;
};

}  // namespace support

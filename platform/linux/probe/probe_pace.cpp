#include "platform/linux/probe/probe_pace.h"

#include <algorithm>
#include <mutex>

#include "platform/wire/icmp_helper_protocol.h"

namespace platform {
namespace {

constexpr double kRate = helper::kRatePerSecond;
constexpr double kBurst = helper::kBurst;

std::mutex& paceLock() {
  static std::mutex* mu = new std::mutex;  // probers may outlive statics
  return *mu;
}

}  // namespace

ProbePace& ProbePace::process() {
  static ProbePace* pace = new ProbePace;
  return *pace;
}

ProbePace::ProbePace() : tokens_(kBurst), last_(Clock::now()) {}

bool ProbePace::take(Clock::time_point now) {
  std::lock_guard lock(paceLock());
  // A clock read before another caller's later one adds nothing, never a
  // negative amount.
  if (now > last_) {
    const double elapsed = std::chrono::duration<double>(now - last_).count();
    tokens_ = std::min(kBurst, tokens_ + elapsed * kRate);
    last_ = now;
  }
  if (tokens_ < 1.0) return false;
  tokens_ -= 1.0;
  return true;
}

}  // namespace platform

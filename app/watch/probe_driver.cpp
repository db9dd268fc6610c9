/*
 * Keeps a watch session going without a thread of its own. A ready descriptor or the timer calls
 * run(), which reads answers, lets the engine work, tells the owner and then arms both again for
 * what comes next.
 */
#include "app/watch/probe_driver.h"

#include <QSocketNotifier>
#include <algorithm>
#include <set>

namespace {

// Qt's timers take an int of milliseconds; a longer wait wakes early and
// asks again.
constexpr int64_t kLongestWaitMs = 60000;

}  // namespace

ProbeDriver::ProbeDriver(net::WatchSession& session, const net::WatchClock& clock,
                         std::function<void(bool)> changed, QObject* parent)
    : QObject(parent), session_(session), clock_(clock), changed_(std::move(changed)) {
  wake_.setSingleShot(true);
  wake_.setTimerType(Qt::PreciseTimer);
  connect(&wake_, &QTimer::timeout, this, &ProbeDriver::run);
}

ProbeDriver::~ProbeDriver() = default;

void ProbeDriver::run() {
  // Cleared first, so that a halt() made from the callback still holds at the end.
  halted_ = false;
  const int64_t rounds = session_.engine().rounds();
  session_.readReady();
  session_.poll();
  if (changed_) changed_(session_.engine().rounds() != rounds);
  // After the owner has had its say: it may open or close descriptors (a
  // path MTU search), or halt the driver.
  if (!halted_) rearm();
}

void ProbeDriver::rearm() {
  watchDescriptors();
  schedule();
}

void ProbeDriver::halt() {
  halted_ = true;
  wake_.stop();
  notifiers_.clear();
}

void ProbeDriver::watchDescriptors() {
  std::set<std::pair<int, bool>> wanted;
  for (const platform::ProbeFd& p : session_.pollFds()) wanted.insert({p.fd, p.write});
  // Reading and writing on one descriptor are separate keys; notifiers still wanted are kept as
  // they are.
  std::erase_if(notifiers_, [&](const auto& n) { return !wanted.count(n.first); });
  for (const auto& key : wanted) {
    if (notifiers_.count(key)) continue;
    auto n = std::make_unique<QSocketNotifier>(
        key.first, key.second ? QSocketNotifier::Write : QSocketNotifier::Read);
    connect(n.get(), &QSocketNotifier::activated, this, &ProbeDriver::run);
    notifiers_.emplace(key, std::move(n));
  }
}

void ProbeDriver::schedule() {
  const net::WatchTime wake = session_.engine().nextWake();
  if (wake == net::WatchTime::max()) {
    wake_.stop();
    return;
  }
  // Rounded up, so 0.4 ms waits 1 ms instead of waking too early; an overdue wake gives 0.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - clock_.now()).count();
  wake_.start(static_cast<int>(std::clamp<int64_t>(left, 0, kLongestWaitMs)));
}

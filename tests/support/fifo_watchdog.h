// A watch over a save that must not block on a FIFO, so that a test that
// finds it blocked fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace test_support {

// Watches a save that must not block on a FIFO: should it still run after a
// second, the FIFO is opened from the other end and held until the save
// ends, so that a save blocked in opening it goes on and the test ends.
class FifoWatchdog {
 public:
  explicit FifoWatchdog(const QString& fifo)
      : thread_([this, name = QFile::encodeName(fifo)] {
          std::unique_lock lock(mutex_);
          if (ended_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) return;
          blocked_ = true;
          const int reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
          ended_.wait(lock, [this] { return done_; });
          if (reader >= 0) ::close(reader);
        }) {}
  ~FifoWatchdog() { finish(); }
  FifoWatchdog(const FifoWatchdog&) = delete;
  FifoWatchdog& operator=(const FifoWatchdog&) = delete;

  // Whether the save had blocked.
  bool finish() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    if (thread_.joinable()) thread_.join();
    return blocked_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false, blocked_ = false;
  std::thread thread_;
};
}  // namespace test_support

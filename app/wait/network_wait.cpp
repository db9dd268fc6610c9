#include "app/wait/network_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

NetworkWait::NetworkWait() = default;

NetworkWait::~NetworkWait() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

void NetworkWait::prepare() { startWorker(); }

void NetworkWait::startWorker() {
  if (worker_.joinable()) return;
  worker_ = std::thread([this] {
    // The toolkit's record of the thread, which its first post from here
    // would otherwise make in the middle of a run.
    (void)QThread::currentThread();
    work();
  });
}

bool NetworkWait::run(const std::function<void()>& call) {
  if (underway_) return false;
  underway_ = true;
  // Without prepare(), the worker starts with the first wait.
  startWorker();
  {
    std::lock_guard lock(mutex_);
    job_ = &call;
    done_ = false;
  }
  wake_.notify_one();
  // Sleeps until an event comes; the call's end posts one. Not a QEventLoop:
  // once the application is quitting, exec() returns at once and a loop
  // around it would spin until the call ends.
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (done_) break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  underway_ = false;
  return true;
}

void NetworkWait::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || job_ != nullptr; });
    if (job_ == nullptr) return;
    const std::function<void()>* job = job_;
    lock.unlock();
    (*job)();
    lock.lock();
    job_ = nullptr;
    done_ = true;
    // An empty call queued to the user-interface thread wakes its event loop.
    QMetaObject::invokeMethod(
        &waker_, [] {}, Qt::QueuedConnection);
  }
}

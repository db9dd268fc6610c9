/*
 * Keeps messages in posting order and hands out the first that matches a window and a number
 * range. A fill callback travels with its message from post to peek and runs when the message is
 * taken, not when it is only looked at. One mutex guards the queue, the names and the notifier,
 * but both kinds of callback run after it is released, so they may call the queue again.
 */
#include "platform/wire/message_queue.h"

#include <algorithm>

namespace platform {

uint32_t MessageQueue::registerName(const std::string& name) {
  std::lock_guard lock(mutex_);
  // emplace leaves a known name alone, so it gets its first number back. Names are not erased, so
  // the map's size gives the next free number.
  auto [it, added] = names_.emplace(name, 0xC000u + static_cast<uint32_t>(names_.size()));
  return it->second;
}

void MessageQueue::post(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam,
                        std::function<void()> fill) {
  std::function<void()> notifier;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Entry{MSG{hwnd, message, wParam, lParam, 0, 0, 0}, std::move(fill)});
    notifier = notifier_;
  }
  if (notifier) notifier();
}

bool MessageQueue::peek(MSG* out, HWND hwnd, uint32_t min, uint32_t max, bool remove) {
  Entry taken;
  {
    std::lock_guard lock(mutex_);
    auto matches = [&](const Entry& e) {
      if (hwnd != 0 && e.msg.hwnd != hwnd) return false;
      if (min == 0 && max == 0) return true;
      return e.msg.message >= min && e.msg.message <= max;
    };
    auto it = std::find_if(queue_.begin(), queue_.end(), matches);
    if (it == queue_.end()) return false;
    if (!remove) {
      if (out) *out = it->msg;
      return true;
    }
    taken = std::move(*it);
    queue_.erase(it);
  }
  if (taken.fill) taken.fill();
  if (out) *out = taken.msg;
  return true;
}

bool MessageQueue::dropTask(uintptr_t wParam) {
  std::lock_guard lock(mutex_);
  auto before = queue_.size();
  std::erase_if(queue_, [&](const Entry& e) { return e.msg.wParam == wParam; });
  return queue_.size() != before;
}

size_t MessageQueue::size() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void MessageQueue::setNotifier(std::function<void()> notifier) {
  std::lock_guard lock(mutex_);
  notifier_ = std::move(notifier);
}

}  // namespace platform

// The main window's queue of completion messages, shared by the real layer
// and the fake. Posting may happen on any thread; peeking happens on the UI
// thread, which is also where a message's reply area gets filled.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/types.h"

namespace platform {

class MessageQueue {
 public:
  // Registered numbers start where the window system puts them, 0xC000.
  uint32_t registerName(const std::string& name);

  // `fill` runs on the peeking thread just before the message is removed
  // and handed out; it writes the reply area.
  void post(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam,
            std::function<void()> fill = {});

  // hwnd 0 matches every window; min = max = 0 matches every message.
  bool peek(MSG* out, HWND hwnd, uint32_t min, uint32_t max, bool remove);

  // Drops queued messages of one task, unfilled. True when one was dropped.
  bool dropTask(uintptr_t wParam);

  size_t size() const;
  void setNotifier(std::function<void()> notifier);

 private:
  struct Entry {
    MSG msg;
    std::function<void()> fill;
  };
  mutable std::mutex mutex_;
  std::deque<Entry> queue_;
  std::map<std::string, uint32_t> names_;
  std::function<void()> notifier_;
};

}  // namespace platform

// A locale that a test relies on, in force while the object lives: the
// suite may be started under any locale, or none (the POSIX one).
#pragma once

#include <locale.h>

#include <string>

namespace support {

// For the calling thread alone (uselocale); other threads keep theirs.
class ThreadLocale {
 public:
  explicit ThreadLocale(const char* name) : own_(newlocale(LC_ALL_MASK, name, nullptr)) {
    if (own_ != nullptr) previous_ = uselocale(own_);
  }
  ~ThreadLocale() {
    if (own_ == nullptr) return;
    uselocale(previous_);
    freelocale(own_);
  }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;
  bool inForce() const { return own_ != nullptr; }

 private:
  locale_t own_;
  locale_t previous_ = nullptr;
};

// For the whole process (setlocale), for code that may run on any thread.
class ProcessLocale {
 public:
  explicit ProcessLocale(const char* name) : previous_(setlocale(LC_ALL, nullptr)) {
    inForce_ = setlocale(LC_ALL, name) != nullptr;
  }
  ~ProcessLocale() { setlocale(LC_ALL, previous_.c_str()); }
  ProcessLocale(const ProcessLocale&) = delete;
  ProcessLocale& operator=(const ProcessLocale&) = delete;
  bool inForce() const { return inForce_; }

 private:
  std::string previous_;  // setlocale's own text may change with the next call
  bool inForce_ = false;
};

}  // namespace support

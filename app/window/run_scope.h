#pragma once

#include "app/window/page_host.h"

// The shared sockets, sets and counters belong to one run at a time; a run
// that cannot claim them does nothing.
class RunScope {
 public:
  explicit RunScope(PageHost& host) : host_(host), owned_(host.beginRun()) {}
  ~RunScope() {
    if (owned_) host_.endRun();
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
  bool owned() const { return owned_; }

 private:
  PageHost& host_;
  bool owned_;
};

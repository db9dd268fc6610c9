#pragma once

#include "app/main_window.h"

// The shared sockets, sets and counters belong to one run at a time; a run
// that cannot claim them does nothing.
class RunScope {
 public:
  explicit RunScope(Mainfrm& main) : main_(main), owned_(main.beginRun()) {}
  ~RunScope() {
    if (owned_) main_.endRun();
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
  bool owned() const { return owned_; }

 private:
  Mainfrm& main_;
  bool owned_;
};

// What a run writes its lines to: the page's output box, seen through no
// toolkit. The page implements it; the run, in net/, holds no Qt.
#pragma once

#include <string>

namespace net {

class RunOutput {
 public:
  virtual ~RunOutput() = default;
  virtual void append(const std::string& text) = 0;
  virtual void setText(const std::string& text) = 0;
  // A point of the run at which what it has written so far should be on
  // screen: before a wait, after an answer.
  virtual void showProgress() = 0;

 protected:
  RunOutput() = default;
  RunOutput(const RunOutput&) = default;
  RunOutput& operator=(const RunOutput&) = default;
};

}  // namespace net

// A page's output box as a run in net/ writes to it.
#pragma once

#include <string>

#include "app/output_box.h"
#include "net/run_output.h"

class BoxOutput : public net::RunOutput {
 public:
  explicit BoxOutput(OutputBox& box) : box_(box) {}

  void append(const std::string& text) override {
    box_.append(QString::fromLocal8Bit(text.data(), qsizetype(text.size())));
  }
  void setText(const std::string& text) override {
    box_.setText(QString::fromLocal8Bit(text.data(), qsizetype(text.size())));
  }
  void showProgress() override { box_.showSoon(); }

 private:
  OutputBox& box_;
};

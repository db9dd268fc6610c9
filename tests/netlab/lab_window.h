// The window on the real layer inside the lab, with the destination's
// header lines that every ping and trace run starts with.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <string>

#include "tests/netlab/lab.h"
#include "tests/support/window_fixture.h"

class LabWindow : public ::testing::Test, public support::WindowFixture {
 protected:
  void SetUp() override {
    NETLAB_REQUIRE_LAB();
    // "Exit" ends the process, as in the program.
    openOnLinux(Exit::Real);
    dest_ = netlab::env("NETLAB_DEST_NAME");
    destIP_ = netlab::env("NETLAB_DEST_IP");
    header_ = "Contacting host: " + destIP_ + "\r\nHost Name: " + dest_;
  }

  template <class T>
  T* find(const char* name) {
    return get<T>(name);
  }
  std::string box(const char* name) { return text(name); }

  // Types the destination into `field`, sets the page's mode and clicks Go.
  void run(const char* field, const char* check, const char* go, bool service) {
    find<QLineEdit>(field)->setText(QString::fromStdString(dest_));
    find<QCheckBox>(check)->setChecked(service);
    find<QPushButton>(go)->click();
  }

  std::string dest_, destIP_, header_;
};

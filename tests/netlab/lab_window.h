// The window on the real layer inside the lab, with the destination's
// header lines that every ping and trace run starts with.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/output_box.h"
#include "platform/linux/platform.h"
#include "tests/netlab/lab.h"

class LabWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    NETLAB_REQUIRE_LAB();
    platform_ = std::make_unique<platform::LinuxPlatform>();
    platform::Platform parts = platform_->platform();
    window_ = std::make_unique<Mainfrm>(parts);
    dest_ = netlab::env("NETLAB_DEST_NAME");
    destIP_ = netlab::env("NETLAB_DEST_IP");
    header_ = "Contacting host: " + destIP_ + "\r\nHost Name: " + dest_;
  }

  template <class T>
  T* find(const char* name) {
    return window_->findChild<T*>(QString::fromLatin1(name));
  }
  std::string box(const char* name) { return find<OutputBox>(name)->text().toStdString(); }

  // Types the destination into `field`, sets the page's mode and clicks Go.
  void run(const char* field, const char* check, const char* go, bool service) {
    find<QLineEdit>(field)->setText(QString::fromStdString(dest_));
    find<QCheckBox>(check)->setChecked(service);
    find<QPushButton>(go)->click();
  }

  std::unique_ptr<platform::LinuxPlatform> platform_;
  std::unique_ptr<Mainfrm> window_;
  std::string dest_, destIP_, header_;
};

// A main window on the fake layer, with the hosts the ping and trace tests
// resolve, and helpers to read the pages and to click during a run.
#pragma once

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/window_fixture.h"

namespace probe {

inline const std::string kOwnIP = "192.168.7.2";
inline const std::string kPeerIP = "10.0.0.9";
inline const std::string kPeerName = "target.example";

class PageTest : public ::testing::Test, public support::WindowFixture {
 protected:
  PageTest() {
    fp.hostsByName["fakehost"] = fake::host("fakehost", {}, {{192, 168, 7, 2}});
    fp.hostsByName["target"] = fake::host(kPeerName, {}, {{10, 0, 0, 9}});
  }

  // Built on first use, so that a test may change the fake's start-up
  // first; "Exit" ends the process, as in the program.
  Mainfrm& window() { return ensureOpen(Exit::Real); }
  MainState& state() { return window().state(); }

  template <class T>
  T* find(const char* name) {
    auto* w = window().findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QPushButton* button(const char* name) { return find<QPushButton>(name); }
  std::string box(const char* name) { return find<OutputBox>(name)->text().toStdString(); }

  // An IPv4 datagram of `length` bytes whose header names `source`.
  static std::vector<uint8_t> datagram(size_t length, std::array<uint8_t, 4> source) {
    std::vector<uint8_t> d(length, 0);
    d[0] = 0x45;
    std::copy(source.begin(), source.end(), d.begin() + 12);
    return d;
  }
};

}  // namespace probe

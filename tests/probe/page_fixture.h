// A main window on the fake layer, with the hosts the ping and trace tests
// resolve, and helpers to read the pages and to click during a run.
#pragma once

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/output_box.h"
#include "tests/mock/fake_platform.h"

namespace probe {

inline const std::string kOwnIP = "192.168.7.2";
inline const std::string kPeerIP = "10.0.0.9";
inline const std::string kPeerName = "target.example";

class PageTest : public ::testing::Test {
 protected:
  PageTest() {
    fp.hostsByName["fakehost"] = fake::host("fakehost", {}, {{192, 168, 7, 2}});
    fp.hostsByName["target"] = fake::host(kPeerName, {}, {{10, 0, 0, 9}});
  }

  // Built on first use, so that a test may change the fake's start-up first.
  Mainfrm& window() {
    if (!window_) window_ = std::make_unique<Mainfrm>(platform_);
    return *window_;
  }
  MainState& state() { return window().state(); }

  template <class T>
  T* find(const char* name) {
    auto* w = window().findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QPushButton* button(const char* name) { return find<QPushButton>(name); }
  std::string box(const char* name) { return find<OutputBox>(name)->text().toStdString(); }

  // A click that the run sees when it next processes its events.
  void clickLater(const char* name) {
    QMetaObject::invokeMethod(button(name), &QPushButton::click, Qt::QueuedConnection);
  }

  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
      out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return out;
  }

  // An IPv4 datagram of `length` bytes whose header names `source`.
  static std::vector<uint8_t> datagram(size_t length, std::array<uint8_t, 4> source) {
    std::vector<uint8_t> d(length, 0);
    d[0] = 0x45;
    std::copy(source.begin(), source.end(), d.begin() + 12);
    return d;
  }

  fake::FakePlatform fp;

 private:
  platform::Platform platform_ = fp.platform();
  std::unique_ptr<Mainfrm> window_;
};

// A check made before anything goes on the network: how to set the layer
// up, the host typed, and the text the page must show.
struct RefusedStart {
  const char* name;
  void (*setup)(fake::FakePlatform&);
  const char* host;
  const char* text;
};
inline void PrintTo(const RefusedStart& c, std::ostream* os) { *os << c.name; }

}  // namespace probe

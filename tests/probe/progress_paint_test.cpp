// What a user sees while a run blocks on the network: the page must have
// drawn its output box before each wait, since nothing is drawn during it
// (up to 10 seconds per echo or probe, 35 seconds for a finger answer).
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTabWidget>

#include "tests/probe/page_fixture.h"

namespace probe {
namespace {

using platform::IcmpEchoReply;
using platform::IpOptionInformation;
using platform::SocketSet;
using platform::TimeVal;

// The text of a box each time its viewport was drawn.
class PaintLog : public QObject {
 public:
  explicit PaintLog(OutputBox* box) : box_(box) { box->viewport()->installEventFilter(this); }
  std::string lastDrawn() const {
    return drawn_.empty() ? std::string("(never drawn)") : drawn_.back();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) drawn_.push_back(box_->text().toStdString());
    return false;
  }

 private:
  OutputBox* box_;
  std::vector<std::string> drawn_;
};

struct WaitCase {
  const char* name;
  int tab;
  const char* hostField;
  const char* host;
  const char* modeBox;  // null: the page has no mode
  bool service;
  const char* box;
  const char* go;
  // The echo service's pages draw before they write the probe's first line,
  // the socket waits after it.
  bool lastLineDrawn;
  size_t waits;
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class ShownBeforeEachWait : public PageTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(ShownBeforeEachWait, TheBoxIsDrawnWithWhatTheRunHasWritten) {
  const WaitCase& c = GetParam();
  fp.hostsByName["server"] = fake::host("server.lab", {}, {{10, 0, 0, 2}});
  window().show();
  find<QTabWidget>("SSTab1")->setCurrentIndex(c.tab);
  QCoreApplication::processEvents();
  auto* box = find<OutputBox>(c.box);
  PaintLog log(box);

  std::vector<std::pair<std::string, std::string>> atWaits;  // drawn, expected
  const auto atWait = [&] {
    std::string expected = box->text().toStdString();
    if (!c.lastLineDrawn) expected.erase(expected.rfind("\r\n"));
    atWaits.emplace_back(log.lastDrawn(), expected);
  };
  fp.onSelect = [&](SocketSet*, SocketSet*, SocketSet*, const TimeVal*) {
    atWait();
    return 0;
  };
  fp.onIcmpSendEcho = [&](uint32_t, const IpOptionInformation*, IcmpEchoReply*) -> uint32_t {
    atWait();
    return 0;
  };
  // Two probes are enough to see a trace draw each one.
  fp.onSetsockopt = [this](platform::SOCKET, int32_t level, int32_t, int32_t value) {
    if (level != platform::IPPROTO_IP_ || value < 2) return 0;
    fp.lastError = 10022;
    return -1;
  };

  find<QLineEdit>(c.hostField)->setText(c.host);
  if (c.modeBox) find<QCheckBox>(c.modeBox)->setChecked(c.service);
  button(c.go)->click();

  ASSERT_GE(atWaits.size(), c.waits);
  for (size_t i = 0; i < atWaits.size() && i < c.waits; ++i)
    EXPECT_EQ(atWaits[i].first, atWaits[i].second) << "wait " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ShownBeforeEachWait,
    ::testing::Values(WaitCase{"RawPing", 4, "PingHost", "target", "Check2", false, "Progress",
                               "Go_Ping", true, 4},
                      WaitCase{"ServicePing", 4, "PingHost", "target", "Check2", true, "Progress",
                               "Go_Ping", false, 4},
                      WaitCase{"RawTrace", 5, "TraceCmd", "target", "Check1", false, "TraceText",
                               "GoTrace", true, 2},
                      WaitCase{"ServiceTrace", 5, "TraceCmd", "target", "Check1", true, "TraceText",
                               "GoTrace", false, 4},
                      WaitCase{"Finger", 2, "FingerCmd", "root@server", nullptr, false,
                               "FingerText", "GoFinger", true, 1}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace probe

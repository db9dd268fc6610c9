// The Services page on the fake layer: the scan, its grid, Stop and Clear.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/window_fixture.h"

namespace {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

struct Service {
  int port;
  const char* proto;
  const char* name;
  std::vector<std::string> aliases;
};

// Ports with odd names and aliases; 1001 lies beyond the scan.
const Service kServices[] = {
    {5, "tcp", "rje", {}},
    {7, "tcp", "echo", {}},
    {7, "udp", "echo", {}},
    {9, "udp", "discard", {"sink", "null"}},
    {9, "tcp", "discard", {"sink", "null"}},
    {11, "udp", "systat", {"users"}},
    {20, "tcp", "x", {"onechar"}},
    {21, "tcp", "ftp", {"f"}},
    {22, "tcp", "  ssh  ", {"  secure  "}},
    {23, "udp", "tn", {"  "}},
    {1000, "tcp", "last", {}},
    {1001, "tcp", "beyond", {}},
};

class ServicesPageTest : public ::testing::Test, public support::WindowFixture {
 protected:
  ServicesPageTest() {
    for (const auto& s : kServices)
      fp.services[{s.port, s.proto}] = platform::ServData{
          s.name, s.aliases, (platform::htons)(static_cast<uint16_t>(s.port)), s.proto};
    open();
    grid = window->findChild<QTableWidget*>("Grid1");
    clear = window->findChild<QPushButton*>("ClearServices");
    label = window->findChild<QLabel*>("Label12");
  }

  void select(const char* option) { window->findChild<QRadioButton*>(option)->setChecked(true); }
  void go() { window->findChild<QPushButton*>("GoServices")->click(); }

  Rows dataRows() const {
    Rows out;
    for (int r = 1; r < grid->rowCount(); ++r) out.push_back(rowAt(r));
    return out;
  }
  Row rowAt(int r) const {
    Row row;
    for (int c = 0; c < 4; ++c) {
      const QTableWidgetItem* item = grid->item(r, c);
      row.push_back(item ? item->text().toStdString() : "");
    }
    return row;
  }
  bool headingFixed() const {
    return !grid->horizontalHeader()->isHidden() && grid->isRowHidden(0);
  }
  int lookups() const { return fp.count("WSAAsyncGetServByPort"); }
  // The label and the grid redraw at a frame's pace during a scan; after
  // it, on every way out, they redraw as usual again.
  bool redrawing() const { return label->updatesEnabled() && grid->updatesEnabled(); }

  // Clicks `button` from inside the wait of the lookup at (port, proto).
  void clickDuring(int port, const std::string& proto, QPushButton* button) {
    fp.onAsyncServ = [=](int32_t netPort, const char* p) -> platform::HANDLE {
      if ((platform::htons)(static_cast<uint16_t>(netPort)) == port && proto == p)
        QMetaObject::invokeMethod(
            button, [button] { button->click(); }, Qt::QueuedConnection);
      return 1;
    };
  }

  QTableWidget* grid = nullptr;
  QPushButton* clear = nullptr;
  QLabel* label = nullptr;
};

const Rows kTcpRows = {{"5", "rje", "tcp", ""},         {"7", "echo", "tcp", ""},
                       {"9", "discard", "tcp", "sink"}, {"21", "ftp", "tcp", ""},
                       {"22", "ssh", "tcp", "secure"},  {"1000", "last", "tcp", ""}};
const Rows kUdpRows = {{"7", "echo", "udp", ""},
                       {"9", "discard", "udp", "sink"},
                       {"11", "systat", "udp", "users"},
                       {"23", "tn", "udp", ""}};
const Rows kAllRows = {{"5", "rje", "tcp", ""},         {"7", "echo", "tcp", ""},
                       {"7", "echo", "udp", ""},        {"9", "discard", "tcp", "sink"},
                       {"9", "discard", "udp", "sink"}, {"11", "systat", "udp", "users"},
                       {"21", "ftp", "tcp", ""},        {"22", "ssh", "tcp", "secure"},
                       {"23", "tn", "udp", ""},         {"1000", "last", "tcp", ""}};

TEST_F(ServicesPageTest, ScanListsWhatTheDatabaseHoldsForTheChosenProtocols) {
  struct Case {
    const char* option;
    const Rows* rows;
    int lookups;
  };
  const Case cases[] = {
      {"OpProto(0)", &kTcpRows, 1000},
      {"OpProto(1)", &kUdpRows, 1000},
      {"OpProto(2)", &kAllRows, 2000},
      {"verbose", &kAllRows, 2000},  // none of the three selected
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    fp.calls.clear();
    select(c.option);
    go();
    EXPECT_EQ(dataRows(), *c.rows);
    EXPECT_EQ(lookups(), c.lookups);
    EXPECT_EQ(rowAt(0), (Row{"Port", "Service", "Protocol", "Alias"}));
    EXPECT_TRUE(headingFixed());
    EXPECT_EQ(label->text(), "1000");
    EXPECT_GE(label->width(), label->sizeHint().width());
    EXPECT_EQ(clear->text(), "Clear");
    EXPECT_TRUE(grid->isEnabled());
    EXPECT_TRUE(redrawing());
    EXPECT_EQ(window->state().LastError, 0);
    EXPECT_EQ(grid->currentRow(), grid->rowCount() - 1);
    EXPECT_EQ(grid->currentColumn(), 0);
    EXPECT_FALSE(window->runUnderway());
  }
}

TEST_F(ServicesPageTest, EachPortAsksTcpBeforeUdpAndNothingPastPort1000) {
  std::vector<std::pair<int, std::string>> asked;
  fp.onAsyncServ = [&](int32_t netPort, const char* p) -> platform::HANDLE {
    asked.emplace_back((platform::htons)(static_cast<uint16_t>(netPort)), p);
    return 1;
  };
  go();
  ASSERT_EQ(asked.size(), 2000u);
  for (size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(asked[i].first, static_cast<int>(i / 2 + 1));
    EXPECT_EQ(asked[i].second, i % 2 ? "udp" : "tcp");
  }
}

TEST_F(ServicesPageTest, DuringTheScanTheGridIsDisabledAndTheButtonReadsStop) {
  bool checked = false;
  fp.onAsyncServ = [&](int32_t, const char*) -> platform::HANDLE {
    if (!checked) {
      EXPECT_FALSE(grid->isEnabled());
      EXPECT_EQ(clear->text(), "Stop");
      EXPECT_TRUE(window->runUnderway());
      checked = true;
    }
    return 1;
  };
  go();
  EXPECT_TRUE(checked);
}

TEST_F(ServicesPageTest, StopEndsTheScanWithinOneLookupAndKeepsTheRows) {
  clickDuring(9, "tcp", clear);
  go();
  EXPECT_EQ(dataRows(), (Rows{{"5", "rje", "tcp", ""},
                              {"7", "echo", "tcp", ""},
                              {"7", "echo", "udp", ""},
                              {"9", "discard", "tcp", "sink"}}));
  EXPECT_EQ(lookups(), 17);  // ports 1 to 8 both ways, then 9 tcp
  EXPECT_EQ(label->text(), "9");
  EXPECT_EQ(clear->text(), "Clear");
  EXPECT_EQ(window->state().ScanStop, 0);
  EXPECT_TRUE(grid->isEnabled());
  EXPECT_TRUE(redrawing());
  EXPECT_FALSE(window->runUnderway());
}

TEST_F(ServicesPageTest, ClearWhenIdleEmptiesTheGridAndLeavesTheCaptionReadingStop) {
  go();
  clear->click();
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(rowAt(0), (Row{"Port", "Service", "Protocol", "Alias"}));
  EXPECT_FALSE(headingFixed());
  EXPECT_FALSE(grid->isRowHidden(0));
  EXPECT_EQ(label->text(), "");
  EXPECT_EQ(clear->text(), "Stop");
  EXPECT_EQ(window->state().ScanStop, -1);
  EXPECT_EQ(grid->currentRow(), 0);

  // A second press only turns the caption back.
  grid->setRowCount(1);
  clear->click();
  EXPECT_EQ(clear->text(), "Clear");
  EXPECT_EQ(window->state().ScanStop, -1);

  // Go clears the flag itself and scans to the end.
  go();
  EXPECT_EQ(dataRows(), kAllRows);
  EXPECT_EQ(label->text(), "1000");
}

TEST_F(ServicesPageTest, ARefusedLookupEndsTheScanAndKeepsTheRows) {
  fp.onAsyncServ = [&](int32_t netPort, const char* p) -> platform::HANDLE {
    if ((platform::htons)(static_cast<uint16_t>(netPort)) == 10 && std::string(p) == "udp") {
      fp.lastError = 10055;
      return 0;
    }
    return 1;
  };
  go();
  EXPECT_EQ(dataRows(), (Rows{{"5", "rje", "tcp", ""},
                              {"7", "echo", "tcp", ""},
                              {"7", "echo", "udp", ""},
                              {"9", "discard", "tcp", "sink"},
                              {"9", "discard", "udp", "sink"}}));
  EXPECT_EQ(window->state().LastError, 10055);
  EXPECT_EQ(clear->text(), "Clear");
  EXPECT_EQ(label->text(), "10");  // its tcp lookup was the last one made
  EXPECT_TRUE(grid->isEnabled());
  EXPECT_TRUE(redrawing());
}

// The rows of kAllRows that the scan has found once it has looked up
// (port, proto): ports in order, tcp before udp.
Rows foundBy(int port, const std::string& proto) {
  Rows out;
  for (const Row& row : kAllRows) {
    const int p = std::stoi(row[0]);
    if (p < port || (p == port && (row[2] == "tcp" || proto == "udp"))) out.push_back(row);
  }
  return out;
}

// The label and the grid catch up once a frame has gone by; what they show
// then is every answer so far, in order, and nothing is lost at the end.
TEST_F(ServicesPageTest, WhenAFrameHasGoneByTheGridAndLabelShowEveryAnswerSoFar) {
  struct Pause {
    int port;
    const char* proto;
  };
  // A frame goes by during these lookups: between a port's two answers, on
  // a port that finds nothing, and on ports whose rows are many lookups
  // apart.
  const Pause pauses[] = {{7, "tcp"}, {9, "udp"}, {10, "tcp"}, {22, "udp"}, {999, "udp"}};
  struct Seen {
    Rows rows;
    std::string label;
  };
  std::vector<Seen> seen;
  bool look = false;
  fp.onAsyncServ = [&](int32_t netPort, const char* p) -> platform::HANDLE {
    // The lookup after a pause: the one before it has been taken up.
    if (look) seen.push_back({dataRows(), label->text().toStdString()});
    look = false;
    const int port = (platform::htons)(static_cast<uint16_t>(netPort));
    for (const Pause& pause : pauses)
      if (pause.port == port && std::string(pause.proto) == p) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        look = true;
      }
    return 1;
  };
  go();
  ASSERT_EQ(seen.size(), std::size(pauses));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(std::to_string(pauses[i].port) + pauses[i].proto);
    EXPECT_EQ(seen[i].rows, foundBy(pauses[i].port, pauses[i].proto));
    EXPECT_EQ(seen[i].label, std::to_string(pauses[i].port));
  }
  EXPECT_EQ(dataRows(), kAllRows);
  EXPECT_EQ(label->text(), "1000");
  EXPECT_EQ(grid->currentRow(), grid->rowCount() - 1);
}

// Stop, then Clear, pressed during one lookup: the grid keeps only that
// lookup's answer, whether the rows before it were already on screen or not.
TEST_F(ServicesPageTest, StopAndClearDuringOneLookupLeaveOnlyItsAnswer) {
  struct Case {
    const char* name;
    int pausePort;  // a frame goes by during its tcp lookup; 0: none
  };
  const Case cases[] = {{"rows not shown yet", 0}, {"rows on screen", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fp.onAsyncServ = [&](int32_t netPort, const char* p) -> platform::HANDLE {
      const int port = (platform::htons)(static_cast<uint16_t>(netPort));
      if (port == c.pausePort && std::string(p) == "tcp")
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      if (port == 9 && std::string(p) == "tcp")
        for (int press = 0; press < 2; ++press)
          QMetaObject::invokeMethod(
              clear, [this] { clear->click(); }, Qt::QueuedConnection);
      return 1;
    };
    go();
    EXPECT_EQ(dataRows(), (Rows{{"9", "discard", "tcp", "sink"}}));
    EXPECT_EQ(label->text(), "9");
    EXPECT_EQ(clear->text(), "Clear");
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(window->state().ScanStop, 0);
  }
}

TEST_F(ServicesPageTest, GoDoesNothingWithoutSocketsOrHostName) {
  struct Case {
    const char* label;
    std::function<void(MainState&)> breakState;
  };
  const Case cases[] = {
      {"start-up failed", [](MainState& s) { s.StartupResult = 10091; }},
      {"no host name", [](MainState& s) { s.LocalHostName.clear(); }},
  };
  go();
  const Rows before = dataRows();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MainState saved = window->state();
    c.breakState(window->state());
    fp.calls.clear();
    label->setText("123");
    go();
    EXPECT_EQ(lookups(), 0);
    EXPECT_EQ(dataRows(), before);
    EXPECT_EQ(label->text(), "123");
    EXPECT_EQ(clear->text(), "Clear");
    window->state() = saved;
  }
}

TEST_F(ServicesPageTest, GoIsRefusedWhileAnotherRunIsUnderWay) {
  go();
  ASSERT_TRUE(window->beginRun());
  fp.calls.clear();
  grid->setRowCount(3);
  go();
  EXPECT_EQ(lookups(), 0);
  EXPECT_EQ(grid->rowCount(), 3);
  window->endRun();
}

TEST_F(ServicesPageTest, AScanThatFindsNothingLeavesTheHeadingUnfixed) {
  fp.services.clear();
  go();
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_FALSE(headingFixed());
  EXPECT_EQ(label->text(), "1000");
}

// A completion that missed its wait must not pass for a later lookup's.
TEST_F(ServicesPageTest, ALateCompletionIsNotTakenForTheCurrentLookup) {
  select("OpProto(0)");
  platform::HANDLE held = 0;
  fp.holdServ = [](int32_t port, const std::string& proto) { return port == 7 && proto == "tcp"; };
  // The cancellation comes too late: the held completion still arrives,
  // queued just ahead of port 8's own (empty) answer.
  fp.onCancelAsync = [&](platform::HANDLE task) {
    held = task;
    return 0;
  };
  fp.onAsyncServ = [&](int32_t netPort, const char*) -> platform::HANDLE {
    if ((platform::htons)(static_cast<uint16_t>(netPort)) == 8 && held != 0)
      fp.releaseServLookup(held);
    return 1;
  };
  go();
  ASSERT_NE(held, 0u);
  EXPECT_EQ(dataRows(), (Rows{{"5", "rje", "tcp", ""},
                              {"9", "discard", "tcp", "sink"},
                              {"21", "ftp", "tcp", ""},
                              {"22", "ssh", "tcp", "secure"},
                              {"1000", "last", "tcp", ""}}));
}

TEST_F(ServicesPageTest, ALookupThatNeverCompletesIsCancelledAndTheScanGoesOn) {
  select("OpProto(0)");
  fp.holdServ = [](int32_t port, const std::string&) { return port == 7; };
  go();
  EXPECT_TRUE(fp.heldServLookups().empty());
  ASSERT_EQ(fp.cancelled.size(), 1u);
  EXPECT_EQ(dataRows().size(), kTcpRows.size() - 1);
  EXPECT_EQ(dataRows().back(), (Row{"1000", "last", "tcp", ""}));
}

}  // namespace

namespace {

// A database entry may hold the controls that turn the text around them;
// the grid shows them as marks, so that an entry reads as what it holds.
TEST_F(ServicesPageTest, DirectionControlsInTheDatabaseShowAsMarks) {
  fp.services[{30, "tcp"}] = platform::ServData{
      "evil\u202Etxt.exe", {"a\u2066b\u2069"}, (platform::htons)(uint16_t{30}), "tcp"};
  select("OpProto(0)");
  go();
  const Rows rows = dataRows();
  ASSERT_EQ(rows.size(), kTcpRows.size() + 1);
  EXPECT_EQ(rows[5], (Row{"30", "evil<RLO>txt.exe", "tcp", "a<LRI>b<PDI>"}));
}

}  // namespace

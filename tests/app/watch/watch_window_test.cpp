/*
 * Runs the watch window against scripted network answers and a clock that moves only when a test
 * moves it, then reads back its widgets, engine and reports. Most tests set up names or a route,
 * call open() and then watch(), and let rounds() carry the clock from one due moment to the next
 * until the answers are in. Results that arrive through the event loop are awaited with settle(),
 * which leaves the clock alone. The route callback reads the fixture's fields at each probe, so a
 * test can change the network while a watch runs. Later tests cover file names, column widths and
 * the chart without a watch window, and the main window's way of opening and closing watches.
 */
#include "app/watch/watch_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "app/watch/column_share.h"
#include "app/watch/watch_chart.h"
#include "app/watch/watch_file_name.h"
#include "app/watch/watch_table_model.h"
#include "app/widgets/save_file.h"
#include "tests/mock/fake_platform.h"
#include "tests/mock/fake_prober.h"
#include "tests/net/watch/watch_engine_fixture.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/privilege.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/window_fixture.h"

namespace {

using namespace std::chrono_literals;
using platform::ProbeAnswer;
using platform::ProbeOutcome;

// A route of three routers to 10.0.4.2 (or fd00:4::2): router k answers
// from 10.0.k.1, in k milliseconds; `silentHop` never answers.
class WatchWindow : public ::testing::Test {
 protected:
  fake::FakePlatform fp;
  watchtest::ManualClock clock;
  // Built from the clock, so the clock has to be declared before it.
  fake::FakeProbeApi probes{clock};
  // Hop limits count from 1, so 0 means that no hop is silent; the same goes for lossyHop.
  int silentHop = 0;
  int lossyHop = 0;  // loses its second probe, and every fourth after it
  // Counts only probes to lossyHop, and goes on counting when the watch is reset or started again.
  int lossyProbes = 0;
  // Changes only the addresses that at() builds for the answers; the test still passes a target of
  // the same family to watch().
  bool six = false;
  // Declared last and so destroyed first: the window holds pointers to the clock and the prober
  // above it.
  std::unique_ptr<WatchFrm> w;

  void SetUp() override {
    fp.hostsByAddr[address(1)] = {"r1.lab", {}, {}};
    fp.hostsByName["dest.lab"] = {"dest.lab", {}, {{10, 0, 4, 2}}};
    probes.immediate = true;
    // The hop fields are read when a probe is answered, not here, so a test may set silentHop,
    // lossyHop or six after SetUp and even in the middle of a watch.
    probes.route = [this](const platform::ProbeRequest& r) { return answerOf(r.hopLimit); };
  }

  std::optional<ProbeAnswer> answerOf(int hop) {
    if (hop == silentHop) return std::nullopt;
    // The count goes up before the test, so probes 2, 6, 10 and so on get no answer. The first
    // comparison guards the count: probes to other hops leave it alone.
    if (hop == lossyHop && ++lossyProbes % 4 == 2) return std::nullopt;
    ProbeAnswer a;
    // A probe allowed more hops than the route has still arrives, so each limit from 4 up gets the
    // destination's answer. Without this, probes sent before the route's length is known would
    // seem lost.
    if (hop >= 4) {
      a.outcome = ProbeOutcome::Reached;
      a.source = probeAddress(at(4, 2));
      a.rttUs = 4000;
    } else {
      a.outcome = ProbeOutcome::TimeExceeded;
      a.source = probeAddress(at(hop, 1));
      // Microseconds: hop 3 answers after 3000, which the table shows as 3.0 ms.
      a.rttUs = hop * 1000;
    }
    return a;
  }
  static platform::ProbeAddress probeAddress(const net::WatchAddress& w) {
    platform::ProbeAddress p;
    p.family = w.family;
    // Both families go through the same 16-byte field, so the whole of it is copied whatever the
    // family.
    std::memcpy(p.bytes, w.bytes.data(), 16);
    return p;
  }
  static uint32_t address(uint8_t hop) {
    const uint8_t b[4] = {10, 0, hop, 1};
    uint32_t a;
    // Copied byte by byte into memory, which leaves the number in network order on any machine.
    // That is the form of the keys in hostsByAddr: address(1) stands for 10.0.1.1.
    std::memcpy(&a, b, 4);
    return a;
  }
  net::WatchAddress at(int net, int host) const {
    const std::string text = six ? "fd00:" + std::to_string(net) + "::" + std::to_string(host)
                                 : "10.0." + std::to_string(net) + "." + std::to_string(host);
    return *net::parseWatchAddress(text);
  }

  WatchFrm& open() {
    // The new window is built before the assignment destroys the old one, so a test that opens
    // again in a loop has both for a moment. A test that needs the old one gone first resets `w`
    // itself.
    w = std::make_unique<WatchFrm>(platform::Platform{fp, fp, fp, &probes}, &clock);
    w->show();
    return *w;
  }
  template <class T = QWidget>
  T* get(const char* name) const {
    // A child of the right name but another type is not found either. The check is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // Lets the events in until `done` holds (at most five seconds), the
  // clock standing still.
  bool settle(const std::function<bool()>& done) {
    // Measured in real time: the manual clock does not move in this loop and could never end it.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      w->catchUp();
    }
    // One last catch-up before the verdict. `done` is called again after it may already have held,
    // so it must give the same answer when asked twice.
    w->catchUp();
    return done();
  }
  // Moves the clock from one thing the watch has to do to the next until
  // `done` holds (at most a thousand steps).
  bool advanceUntil(const std::function<bool()>& done) {
    for (int step = 0; step < 1000; ++step) {
      QCoreApplication::processEvents();
      w->catchUp();
      w->catchUp();  // the answers to the probes that just left
      if (done()) return true;
      const net::WatchTime wake = w->engine().nextWake();
      // Jumps straight to the next due moment: a wake 250 ms ahead moves the clock by 250 ms. A
      // wake that is due or past would give zero or less, so at least 1 ms passes and the loop
      // gets on. max() means that nothing is scheduled; taken as a real time it would be one
      // enormous jump, so 10 ms is used instead.
      clock.advance(std::max<std::chrono::nanoseconds>(
          1ms, wake == net::WatchTime::max() ? 10ms : wake - clock.now()));
    }
    return done();
  }
  // Every probe of hops that answer has its answer.
  bool answered() const {
    const net::WatchEngine& e = w->engine();
    // Until a round has left and the destination's hop is known, the number of rows says nothing
    // about which answers are still to come. A route whose destination hop stays 0 therefore never
    // counts as answered.
    if (e.rounds() == 0 || e.destinationHop() == 0) return false;
    // A hop still waits for an answer while received and lost together are fewer than sent. The
    // silent and the lossy hop are left out because their missing answers count as lost only when
    // their time runs out, which may be after the next round.
    for (int h = 1; h <= e.rowCount(); ++h)
      if (h != silentHop && h != lossyHop &&
          e.hop(h).received() + e.hop(h).lost() < e.hop(h).sent())
        return false;
    return true;
  }
  // Runs until `n` rounds have been sent, each probe answered.
  void rounds(int n) {
    // The second condition holds once nothing is left to do before the next round, so the counts
    // are those of whole rounds. `n` counts from the start or the last reset, not from this call.
    // A failed ASSERT leaves only this helper, and the test that called it goes on.
    ASSERT_TRUE(advanceUntil([&] {
      const net::WatchEngine& e = w->engine();
      return e.rounds() >= n && e.nextWake() >= e.nextRoundAt() && answered();
    })) << "rounds did not follow the clock: "
        << w->engine().rounds() << " rounds, destination " << w->engine().destinationHop();
  }
  std::string cell(int row, int column) const {
    // Rows count from 0, so row 0 is hop 1. Rows and hops keep in step only while each hop has one
    // responder: a second one at hop 2 pushes hop 3 down to row 3.
    auto* model = get<QTableView>("WatchTable")->model();
    return model->data(model->index(row, column)).toString().toStdString();
  }
  // The last probe of the watch's own, the path MTU search's aside.
  const platform::ProbeRequest& lastWatchProbe() const {
    // Probes that forbid fragmenting belong to the path MTU search, which runs beside the watch
    // and may have sent last. At least one probe must have left before this is called.
    for (auto it = probes.sent.rbegin(); it != probes.sent.rend(); ++it)
      if (!it->dontFragment) return *it;
    return probes.sent.back();
  }
  QVariant cellRole(int row, int column, int role) const {
    auto* model = get<QTableView>("WatchTable")->model();
    return model->data(model->index(row, column), role);
  }
};

TEST_F(WatchWindow, StartsWithItsControlsAndOneSecond) {
  open();
  // The ampersand marks the Alt key letter, so the comparison covers the shortcuts too: s, u, t,
  // r, m, v and c, no two alike.
  const struct {
    const char* name;
    const char* caption;
  } buttons[] = {{"WatchStart", "&Start"},
                 {"WatchPause", "Pa&use"},
                 {"WatchStop", "S&top"},
                 {"WatchReset", "&Reset"},
                 {"WatchMainWindow", "&Main Window"},
                 {"WatchSave", "Sa&ve Report\u2026"},
                 {"WatchCopy", "&Copy"}};
  for (const auto& b : buttons) {
    EXPECT_EQ(get<QPushButton>(b.name)->text(), QString::fromUtf8(b.caption)) << b.name;
    EXPECT_FALSE(get<QPushButton>(b.name)->accessibleName().isEmpty()) << b.name;
  }
  auto* interval = get<QDoubleSpinBox>("WatchInterval");
  EXPECT_DOUBLE_EQ(interval->value(), 1.0);
  EXPECT_DOUBLE_EQ(interval->minimum(), 0.2);
  EXPECT_DOUBLE_EQ(interval->maximum(), 60.0);
  for (const char* name : {"WatchHost", "WatchTable", "WatchChart", "WatchInterval"})
    EXPECT_FALSE(get(name)->accessibleName().isEmpty()) << name;
  EXPECT_EQ(w->objectName(), "WatchFrm");
}

TEST_F(WatchWindow, WatchesEveryHopOfTheRouteForEitherFamily) {
  for (bool v6 : {false, true}) {
    SCOPED_TRACE(v6 ? "IPv6" : "IPv4");
    // Set before the watch starts, because at() consults it for each answer.
    six = v6;
    open();
    w->watch(v6 ? "fd00:4::2" : "10.0.4.2");
    rounds(3);
    // Three routers and the destination.
    ASSERT_EQ(get<QTableView>("WatchTable")->model()->rowCount(), 4);
    EXPECT_EQ(cell(0, WatchTableModel::Hop), "1");
    for (int row = 0; row < 4; ++row) {
      EXPECT_EQ(cell(row, WatchTableModel::Loss), "0.0") << row;
      // rounds(3) stops before a fourth round is due, so the count is exact and not a lower bound.
      EXPECT_EQ(cell(row, WatchTableModel::Sent), "3") << row;
    }
    EXPECT_EQ(cell(2, WatchTableModel::Best), "3.0");
    EXPECT_EQ(cell(3, WatchTableModel::Host), at(4, 2).text());
    if (!v6) {
      // The reverse name, looked up once for all the rounds.
      ASSERT_TRUE(settle([&] { return cell(0, WatchTableModel::Host) == "r1.lab (10.0.1.1)"; }));
      EXPECT_EQ(fp.count("WSAAsyncGetHostByAddr"), 4);
    }
    EXPECT_EQ(get<QTableView>("WatchTable")
                  ->model()
                  ->headerData(WatchTableModel::Loss, Qt::Horizontal)
                  .toString(),
              "Loss %");
    // Ends this family's watch before the next pass changes `six`, so no probe of the old watch is
    // answered from the other family.
    w.reset();
  }
}

TEST_F(WatchWindow, TheProtocolAndPortChosenRestartTheWatch) {
  open();
  auto* proto = get<QComboBox>("WatchProto");
  auto* port = get<QSpinBox>("WatchPort");
  ASSERT_EQ(proto->count(), 3);
  EXPECT_EQ(proto->itemText(0), "ICMP");
  EXPECT_EQ(proto->itemText(1), "UDP");
  EXPECT_EQ(proto->itemText(2), "TCP");
  EXPECT_EQ(port->minimum(), 1);
  EXPECT_EQ(port->maximum(), 65535);
  // The watch begins with ICMP, which has no ports.
  EXPECT_FALSE(port->isEnabled());
  w->watch("10.0.4.2");
  rounds(2);
  EXPECT_EQ(w->windowTitle(), "10.0.4.2 - ICMP - Watch - Netsonde");

  // The cases run in order on one window, and each starts from the choice the one before it left.
  const struct {
    int index;
    int port;  // 0: leave it as the protocol sets it
    const char* title;
    platform::ProbeKind kind;
    uint16_t firstPort;
  } cases[] = {
      {1, 0, "10.0.4.2 - UDP port 33434 - Watch - Netsonde", platform::ProbeKind::Udp, 33434},
      {2, 0, "10.0.4.2 - TCP port 443 - Watch - Netsonde", platform::ProbeKind::TcpSyn, 443},
      {2, 8443, "10.0.4.2 - TCP port 8443 - Watch - Netsonde", platform::ProbeKind::TcpSyn, 8443},
      {0, 0, "10.0.4.2 - ICMP - Watch - Netsonde", platform::ProbeKind::IcmpEcho, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // Read before the change, since the watch starts again inside the setter and not at a later
    // event.
    const int opened = probes.opened;
    proto->setCurrentIndex(c.index);
    // In the 8443 case TCP is already selected, so setCurrentIndex() changes nothing and this line
    // alone restarts the watch. Each case thus makes one restart, which is why the count of opened
    // probers below is the same for all of them.
    if (c.port) port->setValue(c.port);
    EXPECT_EQ(port->isEnabled(), c.kind != platform::ProbeKind::IcmpEcho);
    // Started again, from a first round, with what was chosen.
    EXPECT_EQ(w->engine().rounds(), 1);
    EXPECT_EQ(probes.opened, opened + 2);  // the watch's prober and the path MTU search's
    EXPECT_EQ(w->windowTitle(), c.title);
    EXPECT_EQ(lastWatchProbe().kind, c.kind);
    // ICMP probes carry port 0.
    EXPECT_EQ(lastWatchProbe().port, c.firstPort);
    rounds(2);
    // The report must name the protocol as the title does; the 11 characters of the target and its
    // dash are cut from the title first.
    EXPECT_EQ(net::protocolInUse(w->report().protocol) + " - Watch - Netsonde",
              std::string(c.title).substr(std::strlen("10.0.4.2 - ")));
  }
}

// UDP probes vary their source ports unless one flow is asked for; a
// change of flows starts the watch again, as a new protocol does.
TEST_F(WatchWindow, FlowsVaryUnlessOneIsChosen) {
  open();
  auto* flow = get<QComboBox>("WatchFlow");
  ASSERT_EQ(flow->count(), 2);
  EXPECT_EQ(flow->itemText(0), "Varying flows");
  EXPECT_EQ(flow->itemText(1), "One flow");
  EXPECT_EQ(flow->currentIndex(), 0);
  WatchRequest request{"10.0.4.2", net::withDefaultPort(platform::ProbeKind::Udp), 1.0};
  w->watch(request);
  rounds(3);
  // Collects the distinct flows sent from index `from` on, without the path MTU search's probes,
  // which are not the watch's own.
  const auto flowsSent = [&](size_t from) {
    std::set<uint16_t> flows;
    for (size_t i = from; i < probes.sent.size(); ++i)
      if (!probes.sent[i].dontFragment) flows.insert(probes.sent[i].flow);
    return flows;
  };
  // Three rounds over four hops send at least twelve probes. Asking for ten different flows leaves
  // room for a repeated one.
  EXPECT_GE(flowsSent(0).size(), 10u);
  // 0 is what a probe carries when one flow is chosen, so a varying flow must not use it.
  EXPECT_EQ(flowsSent(0).count(0), 0u);

  const int opened = probes.opened;
  // Marks where the old watch's probes end; what comes after this index was sent with one flow.
  const size_t before = probes.sent.size();
  flow->setCurrentIndex(1);
  EXPECT_EQ(probes.opened, opened + 2);
  rounds(3);
  EXPECT_EQ(flowsSent(before), std::set<uint16_t>{0});

  // A request that names its flow moves the control too, so the window shows what is in use.
  request.flow = net::WatchFlow::Varying;
  w->watch(request);
  EXPECT_EQ(flow->currentIndex(), 0);
}

// Off, no address leaves for the service and the column stays hidden; on,
// every hop's AS fills in as it comes, and what has none stays empty.
TEST_F(WatchWindow, AsNumbersOnRequest) {
  fp.txtByName["1.1.0.10.origin.asn.cymru.com"] = {"64500 | 10.0.1.0/24 | ZZ | arin | 2001-01-01"};
  fp.txtByName["AS64500.asn.cymru.com"] = {"64500 | ZZ | arin | 2001-01-01 | EXAMPLE-NET, ZZ"};
  open();
  auto* asn = get<QCheckBox>("WatchAsn");
  EXPECT_FALSE(asn->isChecked());
  EXPECT_EQ(asn->text(), "AS &numbers");
  EXPECT_TRUE(asn->toolTip().contains("addresses go to"));
  auto* table = get<QTableView>("WatchTable");
  EXPECT_EQ(table->model()->headerData(WatchTableModel::As, Qt::Horizontal).toString(), "AS");
  w->watch("10.0.4.2");
  rounds(2);
  // Two rounds have brought every address by now, so an empty list shows that none was asked about
  // while the box was off.
  EXPECT_TRUE(fp.txtNames.empty());
  EXPECT_TRUE(table->isColumnHidden(WatchTableModel::As));
  // The column would be the last of the CSV header, just before the line's end.
  EXPECT_EQ(net::reportCsv(w->report()).find(",as\n"), std::string::npos);

  asn->setChecked(true);
  EXPECT_FALSE(table->isColumnHidden(WatchTableModel::As));
  EXPECT_EQ(w->engine().rounds(), 2);  // the watch goes on
  rounds(3);
  // The TXT answers come through the event loop, so the cell fills in without the clock moving.
  ASSERT_TRUE(settle([&] { return cell(0, WatchTableModel::As) == "AS64500 EXAMPLE-NET"; }));
  // The destination has no TXT record here: an empty cell in the table, and null in the JSON
  // below.
  EXPECT_EQ(cell(3, WatchTableModel::As), "");
  EXPECT_EQ(std::count(fp.txtNames.begin(), fp.txtNames.end(), "1.1.0.10.origin.asn.cymru.com"), 1);
  // An address without a record is not asked about again in later rounds either.
  EXPECT_EQ(std::count(fp.txtNames.begin(), fp.txtNames.end(), "2.4.0.10.origin.asn.cymru.com"), 1);
  const std::string json = net::reportJson(w->report());
  EXPECT_NE(json.find("\"as\": \"AS64500 EXAMPLE-NET\""), std::string::npos);
  EXPECT_NE(json.find("\"as\": null"), std::string::npos);
}

// The link into hop 2 takes 1400 bytes: UDP probes that forbid fragmenting
// find it, whatever the watch's protocol, and the label and reports say so.
TEST_F(WatchWindow, ThePathMtuIsFoundBesideTheWatch) {
  probes.route = [this](const platform::ProbeRequest& r) -> std::optional<ProbeAnswer> {
    // Three things must meet: fragmenting forbidden, a size above 1400, and a hop limit that takes
    // the probe past router 1. A probe of 1400 bytes, or one that ends at hop 1, gets its usual
    // answer.
    if (r.dontFragment && r.size > 1400 && r.hopLimit >= 2) {
      ProbeAnswer a;
      a.outcome = ProbeOutcome::FragmentationNeeded;
      // Router 1 reports it, being the one that cannot send the packet on into the link; the
      // window therefore says that the MTU is lowered at hop 2.
      a.source = probeAddress(at(1, 1));
      a.mtu = 1400;
      return a;
    }
    return answerOf(r.hopLimit);
  };
  open();
  w->watch("10.0.4.2");
  rounds(3);
  EXPECT_EQ(get<QLabel>("WatchMtu")->text(), "Path MTU 1400 bytes (lowered at hop 2)");
  for (const auto& r : probes.sent) {
    if (r.dontFragment) {
      // The watch itself uses ICMP here, so the search has chosen UDP by itself.
      EXPECT_EQ(r.kind, platform::ProbeKind::Udp);
    }
  }
  const net::WatchReport report = w->report();
  EXPECT_NE(net::reportText(report).find("Path MTU: 1400 bytes (lowered at hop 2)\n"),
            std::string::npos);
  EXPECT_NE(net::reportJson(report).find("\"path_mtu\": 1400,"), std::string::npos);
}

TEST_F(WatchWindow, AnUnreachableDestinationIsTheLastRowAndTheStatusSaysSo) {
  open();
  w->watch("10.0.4.2");
  // The route is learnt to its end first, with four rows, so the change below has to take rows
  // away again.
  rounds(2);
  probes.route = [this](const platform::ProbeRequest& r) -> std::optional<ProbeAnswer> {
    if (r.hopLimit < 2) return answerOf(r.hopLimit);
    ProbeAnswer a;
    a.outcome = ProbeOutcome::Unreachable;
    a.source = probeAddress(at(2, 1));
    // ICMP type 3 is destination unreachable, and its code 1 is host unreachable; the words in the
    // row and the status come from this pair.
    a.icmpType = 3;
    a.icmpCode = 1;
    a.rttUs = 2000;
    return a;
  };
  // Counted from the start of the watch, so these are two more rounds under the new route.
  rounds(4);
  EXPECT_EQ(get<QTableView>("WatchTable")->model()->rowCount(), 2);
  EXPECT_EQ(cell(1, WatchTableModel::Host), "10.0.2.1 - host unreachable");
  EXPECT_TRUE(get<QLabel>("WatchStatus")
                  ->text()
                  .contains("The destination is unreachable: hop 2 (10.0.2.1) reports host "
                            "unreachable."))
      << get<QLabel>("WatchStatus")->text().toStdString();
}

TEST_F(WatchWindow, SaysWhyNoProbeLeaves) {
  // EACCES and EPERM both mean a missing privilege and share one text. Other errors give their
  // number, which is 97 for EAFNOSUPPORT on Linux.
  const struct {
    int error;
    const char* says;
  } cases[] = {{EACCES,
                "ICMP is refused to this user: it needs the ICMP helper, unprivileged ICMP "
                "sockets or root. UDP and TCP need no privilege: choose one under Protocol."},
               {EPERM, "ICMP is refused to this user"},
               {EAFNOSUPPORT,
                "ICMP probes cannot be opened here for this address's family (error 97): no "
                "probe leaves."}};
  for (const auto& c : cases) {
    probes.openErrors[platform::ProbeKind::IcmpEcho] = c.error;
    open();
    // A literal address needs no lookup, so the prober is opened and refused straight away and one
    // catch-up is enough for the status.
    w->watch("fd00:4::2");
    w->catchUp();
    const std::string status = get<QLabel>("WatchStatus")->text().toStdString();
    EXPECT_NE(status.find(c.says), std::string::npos) << status;
  }
  // Without the probe interface at all.
  w = std::make_unique<WatchFrm>(platform::Platform{fp, fp, fp, nullptr}, &clock);
  w->show();
  w->watch("10.0.4.2");
  w->catchUp();
  EXPECT_TRUE(get<QLabel>("WatchStatus")->text().contains("No probe leaves"));
}

TEST_F(WatchWindow, ANameIsLookedUpWithoutWaitingIpv4First) {
  // The IPv6 address is listed first on purpose: the window has to prefer IPv4 and not simply take
  // the first answer.
  fp.addrInfoByName["dest.lab"] = fake::addrInfo("dest.lab", {"fd00:4::2", "10.0.4.2"});
  fp.addrInfoByName["v6only.lab"] = fake::addrInfo("v6only.lab", {"fd00:4::2"});
  open();
  // Holds the answer back, so that watch() is seen to return while its lookup is still open and
  // before the engine has started.
  fp.answerAddrInfo = false;
  w->watch("dest.lab");
  EXPECT_FALSE(w->engine().started());
  const auto pending = fp.pendingAddrInfo();
  ASSERT_EQ(pending.size(), 1u);
  fp.completeAddrInfo(pending[0], fp.addrInfoByName["dest.lab"]);
  // The lookups that follow are answered by the fake itself again.
  fp.answerAddrInfo = true;
  ASSERT_TRUE(settle([&] { return w->engine().started(); }));
  EXPECT_EQ(w->engine().target().text(), "10.0.4.2");

  w->watch("v6only.lab");
  ASSERT_TRUE(settle([&] { return w->engine().target().text() == "fd00:4::2"; }));

  w->watch("nowhere.lab");
  ASSERT_TRUE(settle([&] { return get<QLabel>("WatchStatus")->text().contains("No address"); }));

  // A layer without the address lookup still finds the IPv4 address.
  fp.onAsyncAddrInfo = [](const char*) -> platform::HANDLE { return 0; };
  w->watch("dest.lab");
  ASSERT_TRUE(settle([&] { return w->engine().running(); }));
  EXPECT_EQ(w->engine().target().text(), "10.0.4.2");
}

TEST_F(WatchWindow, LossAtASilentRouterIsMutedAndTheDestinationsStandsOut) {
  silentHop = 2;
  open();
  w->watch("10.0.4.2");
  rounds(3);
  clock.advance(2s);  // the last round's silent probe runs out
  w->catchUp();
  // Nothing came back from hop 2, but hops 3 and 4 answered through it. Its 100 % is thus no loss
  // on the path, and the cell explains this in a tooltip and takes the disabled text colour.
  EXPECT_EQ(cell(1, WatchTableModel::Loss), "100.0");
  // A hop that never answered has no last time, and a dash is not mistaken for 0 ms.
  EXPECT_EQ(cell(1, WatchTableModel::Last), "-");
  EXPECT_TRUE(cellRole(1, WatchTableModel::Loss, Qt::ToolTipRole).toString().contains("forwards"));
  EXPECT_EQ(cellRole(1, WatchTableModel::Loss, Qt::ForegroundRole).value<QColor>(),
            QApplication::palette().color(QPalette::Disabled, QPalette::Text));
  EXPECT_EQ(cell(3, WatchTableModel::Loss), "0.0");

  // Now the destination loses one in four.
  silentHop = 0;
  lossyHop = 4;
  // Drops the counts made so far; otherwise the three loss-free rounds would dilute the
  // destination's figure.
  w->WatchResetClick();
  rounds(4);
  // The unanswered probe counts as lost only when its time is up. Then one lost of four sent makes
  // 25.0.
  clock.advance(2s);
  w->catchUp();
  EXPECT_EQ(cell(3, WatchTableModel::Loss), "25.0");
  EXPECT_TRUE(cellRole(3, WatchTableModel::Loss, Qt::FontRole).value<QFont>().bold());
}

// After the route was learnt a second router answers at hop 2, taking turns
// with the first: a row of its own, a line in the events, and no loss.
TEST_F(WatchWindow, ASecondResponderHasARowOfItsOwnAndIsAnEvent) {
  int hopTwoProbes = 0;
  probes.route = [&](const platform::ProbeRequest& r) {
    auto a = answerOf(r.hopLimit);
    if (r.hopLimit == 2 && ++hopTwoProbes > 12 && hopTwoProbes % 2 == 0)
      a->source = probeAddress(at(2, 9));
    return a;
  };
  open();
  w->watch("10.0.4.2");
  rounds(16);
  // Hop 2 takes rows 1 and 2, so the destination is now in row 4.
  ASSERT_EQ(get<QTableView>("WatchTable")->model()->rowCount(), 5);
  EXPECT_EQ(cell(1, WatchTableModel::Hop), "2");
  EXPECT_EQ(cell(1, WatchTableModel::Host), "10.0.2.1");
  EXPECT_EQ(cell(2, WatchTableModel::Hop), "2");
  EXPECT_EQ(cell(2, WatchTableModel::Host), "10.0.2.9");
  EXPECT_EQ(cell(2, WatchTableModel::Loss), "0.0");
  EXPECT_EQ(cell(4, WatchTableModel::Jitter), "0.0");
  auto* events = get<QListWidget>("WatchEvents");
  // Only the first answer of the new router is an event; the later turns add no lines.
  ASSERT_EQ(events->count(), 1);
  const QString line = events->item(0)->text();
  EXPECT_TRUE(
      QRegularExpression("^\\d\\d:\\d\\d:\\d\\d  Hop 2: 10.0.2.9 answers").match(line).hasMatch())
      << line.toStdString();
  EXPECT_EQ(get<QLabel>("WatchVerdict")->text(), "No loss on the path");
  EXPECT_NE(net::reportText(w->report()).find("Hop 2: 10.0.2.9 answers"), std::string::npos);
  // On the timeline at its time: after the twelfth round, within the watch.
  w->catchUp();
  const auto& marked = get<WatchChart>("WatchChart")->events();
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_GT(marked[0].atS, 11.0);
  EXPECT_LE(marked[0].atS, w->engine().secondsSinceStart());
  EXPECT_TRUE(marked[0].text.contains("Hop 2: 10.0.2.9 answers")) << marked[0].text.toStdString();
}

TEST_F(WatchWindow, PauseAndReset) {
  open();
  w->watch("10.0.4.2");
  rounds(2);
  auto* pause = get<QPushButton>("WatchPause");
  pause->click();
  EXPECT_EQ(pause->text(), "Res&ume");
  const size_t sent = probes.sent.size();
  // Time enough for five rounds at the interval of one second, had the watch not been paused.
  clock.advance(5s);
  w->catchUp();
  EXPECT_EQ(probes.sent.size(), sent);
  EXPECT_TRUE(get<QLabel>("WatchStatus")->text().contains("paused"));
  pause->click();
  EXPECT_EQ(pause->text(), "Pa&use");
  // settle() does not move the clock, so the third round leaves at once on resuming and does not
  // wait for another interval.
  ASSERT_TRUE(settle([&] { return w->engine().rounds() == 3; }));

  get<QPushButton>("WatchReset")->click();
  // Read before the next catch-up, in the moment between the cleared counts and the new first
  // round.
  EXPECT_EQ(w->engine().hop(1).sent(), 0);
  w->catchUp();
  EXPECT_EQ(w->engine().rounds(), 1);  // a first round again, at once
}

TEST_F(WatchWindow, ChartShowsTheDestinationWithASummaryForScreenReaders) {
  open();
  w->watch("10.0.4.2");
  rounds(3);
  auto* chart = get<WatchChart>("WatchChart");
  const QString d = chart->accessibleDescription();
  EXPECT_TRUE(d.startsWith("Hop 4 (10.0.4.2)")) << d.toStdString();
  // The destination answers each probe in 4000 µs, so minimum, average and maximum agree.
  EXPECT_TRUE(d.contains("minimum 4.0 ms, average 4.0 ms, maximum 4.0 ms, 0 of 3 probes lost"))
      << d.toStdString();
  // Fitted to the data: above it, and by less than twice (the steps it
  // picks depend on the chart's height).
  EXPECT_GE(chart->scaleMs(), 4.0);
  EXPECT_LT(chart->scaleMs(), 8.0);

  // Picking a row charts that hop.
  get<QTableView>("WatchTable")->selectRow(0);
  // The selection reaches the chart with the next catch-up.
  w->catchUp();
  EXPECT_TRUE(chart->accessibleDescription().startsWith("Hop 1"))
      << chart->accessibleDescription().toStdString();
}

TEST(WatchChartHover, ShowsTheTimeAndValueUnderThePointer) {
  WatchChart chart;
  chart.resize(412, 200);  // a plot from x = 56 to x = 400
  // Times are seconds since the start, pushed in rising order. With 405 as the present, the five
  // minutes shown run from 105 to 405, and the samples lie at the left edge, the middle and the
  // right edge of the plot.
  net::SampleRing ring;
  ring.push({105, 12.25f, false});
  ring.push({255, 0, true});
  ring.push({405, 4.0f, false});
  const auto start = std::chrono::system_clock::from_time_t(1797775200);
  chart.setSamples(ring, 405, start, "Hop 2");
  // The hover text gives local time. With the zone fixed to UTC, the start is 14:00:00 and the
  // sample at 405 s reads 14:06:45 on any machine.
  setenv("TZ", "UTC0", 1);
  tzset();
  // The plot is 344 pixels wide for 300 seconds. x = 228 is the middle, 255 s; x = 398 is about
  // 403 s, near enough to the sample at 405. x = 300 is about 318 s, more than a minute from any
  // sample, and shows nothing.
  const struct {
    int x;
    const char* text;
  } cases[] = {{400, "14:06:45  4.0 ms"},
               {398, "14:06:45  4.0 ms"},
               {228, "14:04:15  lost"},
               {56, "14:01:45  12.3 ms"},
               {300, ""}};
  for (const auto& c : cases) EXPECT_EQ(chart.hoverText(c.x).toStdString(), c.text) << c.x;
  // Lost probes count in "1 of 3" but not in the times: the average is (12.25 + 4.0) / 2 = 8.125,
  // shown as 8.1.
  EXPECT_EQ(chart.summary().toStdString(),
            "Hop 2, last 5 minutes: minimum 4.0 ms, average 8.1 ms, maximum 12.3 ms, 1 of 3 "
            "probes lost.");
  EXPECT_DOUBLE_EQ(chart.scaleMs(), 15);
}

TEST_F(WatchWindow, SaysWhenALongRouteRaisesTheInterval) {
  fake::LineRoute route;
  // At 0.2 s, 25 hops would need 125 probes a second. The limit of 100 a second allows a round
  // only every 25 / 100 = 0.25 s.
  route.destination = 25;
  probes.route = route;
  open();
  get<QDoubleSpinBox>("WatchInterval")->setValue(0.2);
  w->watch("10.0.4.2");
  // The raised interval follows from the length of the route, so the destination has to be found
  // first.
  ASSERT_TRUE(advanceUntil([&] { return w->engine().destinationHop() == 25; }));
  w->catchUp();
  const std::string status = get<QLabel>("WatchStatus")->text().toStdString();
  EXPECT_NE(status.find("Interval raised to 0.25 s: the program sends at most 100 probes a "
                        "second."),
            std::string::npos)
      << status;
}

TEST_F(WatchWindow, ClosingEndsItsProbesAtOnce) {
  // With no answers at all, probes stay underway and there is something to cancel on closing.
  probes.route = [](const platform::ProbeRequest&) { return std::nullopt; };
  open();
  w->watch("10.0.4.2");
  ASSERT_TRUE(advanceUntil([&] { return probes.underway() >= 10; }));
  w->close();
  EXPECT_EQ(probes.underway(), 0u);
  EXPECT_EQ(probes.open(), 0);
  // Each of the ten waiting probes is cancelled, none merely forgotten.
  EXPECT_EQ(probes.cancelled.size(), 10u);
  const size_t sent = probes.sent.size();
  clock.advance(5s);
  w->catchUp();
  EXPECT_EQ(probes.sent.size(), sent);
}

TEST_F(WatchWindow, DrawsAtMostFourTimesASecond) {
  open();
  w->watch("10.0.4.2");
  // Rounds every few milliseconds, each with its answers: the window draws
  // on its own timer, however many come.
  const int from = w->refreshes();
  // Real time, because the drawing timer is Qt's and does not follow the manual clock.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 1000) {
    // A whole interval for each pass of the loop, so a new round is due every time.
    clock.advance(1s);
    w->pollNow();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // Shows that the rounds really came much faster than the drawing; without it the limit below
  // would prove nothing.
  EXPECT_GT(w->engine().rounds(), 20);
  EXPECT_GT(w->refreshes() - from, 0);
  // Four in a second, and one more for a drawing that was already due when the count began.
  EXPECT_LE(w->refreshes() - from, 5);
}

TEST_F(WatchWindow, ReportsGoToTheClipboardAndToFilesByTheirExtension) {
  open();
  w->watch("10.0.4.2");
  rounds(2);
  get<QPushButton>("WatchCopy")->click();
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith("Target:   10.0.4.2\nAddress:  10.0.4.2\n"))
      << copied.toStdString();
  EXPECT_TRUE(copied.contains("Rounds:   2\n"));

  QTemporaryDir dir;
  // The extension chooses the format whatever its case, and a name without one gets the text
  // report.
  const struct {
    const char* file;
    const char* begins;
  } cases[] = {{"r.txt", "Target:   "},
               {"r.CSV", "target,address,start"},
               {"r.json", "{\n  \"format\""},
               {"r", "Target:   "}};
  for (const auto& c : cases) {
    const QString path = dir.filePath(c.file);
    ASSERT_TRUE(w->saveReport(path)) << c.file;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith(c.begins)) << c.file;
  }
  QString error;
  // The folder is not created for the report: the save fails and gives a reason.
  EXPECT_FALSE(w->saveReport(dir.filePath("missing/r.txt"), &error));
  EXPECT_FALSE(error.isEmpty());
}

// "Save Report…" adds the suffix of the chosen filter first, then asks about
// the file that is written: "report" with CSV asks about report.csv.
TEST_F(WatchWindow, SaveReportAsksAboutTheFileWithItsSuffix) {
  open();
  w->watch("10.0.4.2");
  rounds(1);
  QTemporaryDir dir;
  // The first two cases differ only in the answer: declining leaves the old file, agreeing
  // replaces it. In the third, a suffix typed by the user wins over the filter, so no
  // report.csv.txt is made.
  const struct {
    const char* typed;
    const char* filter;
    bool answer;
    const char* left;  // what report.csv begins with afterwards
  } cases[] = {
      {"report", "CSV (*.csv)", false, "old"},
      {"report", "CSV (*.csv)", true, "target,address,start"},
      {"report.csv", "Text report (*.txt)", false, "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " with " + c.filter);
    const QString existing = dir.filePath("report.csv");
    QFile old(existing);
    // Written afresh for each case, because the one before may have replaced it.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
    old.write("old");
    old.close();
    QStringList asked, failures;
    // The three callbacks stand in for the file dialog, the failure message and the question about
    // overwriting, in this order. The first also says which filter was chosen.
    w->setSaveDialogs({[&](QWidget*, const QString&, const QString&, QString* filter) {
                         *filter = c.filter;
                         return dir.filePath(c.typed);
                       },
                       [&](QWidget*, const QString& message) { failures << message; },
                       [&](QWidget*, const QString& path) {
                         asked << path;
                         return c.answer;
                       }});
    get<QPushButton>("WatchSave")->click();
    // Asked exactly once, about the full name with its suffix.
    EXPECT_EQ(asked, QStringList{existing});
    // Declining to overwrite is the user's choice and not reported as a failure.
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    QFile now(existing);
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    EXPECT_TRUE(now.readAll().startsWith(c.left));
  }
}

TEST_F(WatchWindow, SaveReportRefusesAFifoWithoutOpeningIt) {
  open();
  w->watch("10.0.4.2");
  rounds(1);
  QTemporaryDir dir;
  const QString fifo = dir.filePath("report.txt");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QStringList asked, failures;
  w->setSaveDialogs({[&](QWidget*, const QString&, const QString&, QString*) { return fifo; },
                     [&](QWidget*, const QString& message) { failures << message; },
                     [&](QWidget*, const QString& path) {
                       asked << path;
                       return true;
                     }});
  // Opening a FIFO to write waits until somebody reads it, so a save that opened it would hang
  // inside the click. The watchdog has to be in place before that.
  test_support::FifoWatchdog watchdog(fifo);
  get<QPushButton>("WatchSave")->click();
  EXPECT_FALSE(watchdog.finish());
  // The file's kind is checked before the question: agreeing to overwrite could not help here.
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(failures, QStringList{"The report could not be written to " + fifo +
                                  ":\nA FIFO, not a regular file"});
}

// On a disk that is really full, the old report stays whole and the reason
// is the system's.
TEST_F(WatchWindow, SaveReportOntoAFullDisk) {
  const test_support::SmallTmpfs disk(16 * 1024);
  REQUIRE_LAB(disk.mounted(), disk.why());
  const QString path = disk.filePath("watch.txt");
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    ASSERT_EQ(old.write("the old report"), 14);
    // The old report must have its place on the disk before the filler takes the rest.
    ASSERT_TRUE(old.flush());
    QFile filler(disk.filePath("filler"));
    // Unbuffered, so that each write meets the disk itself and the loop sees the first one that
    // does not fit.
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray page(4096, 'f');
    // 64 pages are 256 KiB, sixteen times the disk's size, so the loop ends because the disk is
    // full; the bound only keeps it from running on.
    for (int i = 0; i < 64 && filler.write(page) == page.size(); ++i) {
    }
  }
  open();
  w->watch("10.0.4.2");
  rounds(1);
  QString error;
  EXPECT_FALSE(w->saveReport(path, &error));
  EXPECT_EQ(error, "No space left on device");
  QFile kept(path);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "the old report");
  // Hidden files are listed too: a temporary file left behind by the failed save would show up
  // here.
  EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"filler", "watch.txt"}));
}

// A Start that finds nothing leaves nothing of the host before: not its
// rows, not its chart, not its report under the new name.
TEST_F(WatchWindow, AFailedStartClearsWhatWasWatchedAndSaysWhy) {
  fp.addrInfoByName["fe80::1%eth0"] = fake::addrInfo("fe80::1%eth0", {"fe80::1%2"});
  // The status quotes the host as typed. A literal whose zone names no interface gets a reason of
  // its own, with or without brackets.
  const struct {
    const char* typed;
    const char* status;
  } cases[] = {
      {"nowhere.lab", "No address found for nowhere.lab."},
      {"dest.", "No address found for dest."},  // a name with its root's dot
      {"fe80::1%nosuch0", "No host found: no interface is named nosuch0."},
      {"[fe80::1%nosuch0]", "No host found: no interface is named nosuch0."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    open();
    w->watch("10.0.4.2");
    rounds(2);
    // Makes sure that there was something to clear.
    ASSERT_EQ(get<QTableView>("WatchTable")->model()->rowCount(), 4);
    w->watch(c.typed);
    ASSERT_TRUE(settle([&] { return get<QLabel>("WatchStatus")->text() == c.status; }))
        << get<QLabel>("WatchStatus")->text().toStdString();
    EXPECT_EQ(get<QTableView>("WatchTable")->model()->rowCount(), 0);
    // The chart may describe itself as empty or not at all, but it must not go on naming a hop of
    // the old watch.
    EXPECT_TRUE(get<WatchChart>("WatchChart")->accessibleDescription().isEmpty() ||
                !get<WatchChart>("WatchChart")->accessibleDescription().startsWith("Hop"));
    const net::WatchReport r = w->report();
    EXPECT_EQ(r.target, "");
    EXPECT_EQ(r.address, "");
    EXPECT_TRUE(r.rows.empty());
    // Nothing is probed for it.
    const size_t sent = probes.sent.size();
    // Several intervals pass, so an old watch that still ran would have sent again.
    clock.advance(5s);
    w->catchUp();
    EXPECT_EQ(probes.sent.size(), sent);
  }
}

// A zone that names an interface is the resolver's to find, and the
// reports keep it as typed.
TEST_F(WatchWindow, AZoneByNameIsAskedForAndKept) {
  six = true;
  fp.addrInfoByName["fe80::1%eth0"] = fake::addrInfo("fe80::1%eth0", {"fe80::1%2"});
  open();
  // The resolver turns eth0 into index 2. The engine probes with that number, while the report and
  // status keep the name the user knows.
  w->watch("fe80::1%eth0");
  ASSERT_TRUE(settle([&] { return w->engine().started(); }));
  EXPECT_EQ(w->engine().target().scope, 2u);
  EXPECT_EQ(w->report().address, "fe80::1%eth0");
  EXPECT_TRUE(get<QLabel>("WatchStatus")->text().startsWith("Watching fe80::1%eth0"));
  // A zone by number needs no lookup.
  const size_t asked = fp.addrInfoNames.size();
  w->watch("fe80::1%3");
  // Read without settling: the number is taken from the text itself and the watch has started by
  // the time watch() returns.
  EXPECT_EQ(w->engine().target().scope, 3u);
  EXPECT_EQ(w->report().address, "fe80::1%3");
  EXPECT_EQ(fp.addrInfoNames.size(), asked);
}

// As the pages do, a name beyond ASCII is asked for in its IDNA form.
TEST_F(WatchWindow, AnIdnNameIsAskedForInItsAsciiForm) {
  fp.addrInfoByName["xn--bcher-kva.lab"] = fake::addrInfo("xn--bcher-kva.lab", {"10.0.4.2"});
  open();
  w->watch(QString::fromUtf8("b\u00fccher.lab"));
  ASSERT_TRUE(settle([&] { return w->engine().started(); }));
  EXPECT_EQ(w->engine().target().text(), "10.0.4.2");
  // The lookup was made with the ASCII form, not with the typed one.
  EXPECT_EQ(fp.addrInfoNames.back(), "xn--bcher-kva.lab");
}

TEST_F(WatchWindow, StartWhilePausedRuns) {
  open();
  w->watch("10.0.4.2");
  rounds(1);
  auto* pause = get<QPushButton>("WatchPause");
  pause->click();
  ASSERT_TRUE(w->engine().paused());
  // Starts the same host anew, which has to end the pause and give the button its first caption
  // back.
  w->watch("10.0.4.2");
  EXPECT_FALSE(w->engine().paused());
  EXPECT_EQ(pause->text(), "Pa&use");
  rounds(2);
  EXPECT_TRUE(w->report().pauses.empty());  // that pause was the last watch's
}

TEST_F(WatchWindow, StatusCountsInTheSingularToo) {
  const struct {
    int destination;
    int rounds;
    const char* says;
  } cases[] = {{1, 1, "Watching 10.0.4.2: 1 round, 1 hop."},
               {2, 2, "Watching 10.0.4.2: 2 rounds, 2 hops."}};
  for (const auto& c : cases) {
    // The length of the route decides the number of hops, so each case covers both words, round
    // and hop.
    fake::LineRoute route;
    route.destination = c.destination;
    probes.route = route;
    open();
    w->watch("10.0.4.2");
    rounds(c.rounds);
    EXPECT_EQ(get<QLabel>("WatchStatus")->text().toStdString(), c.says);
  }
}

TEST_F(WatchWindow, TheStatusSaysWhenTheIcmpHelperEnded) {
  const std::string watching = "Watching 10.0.4.2: 1 round, 4 hops.";
  // `ended` and `restarted` are compared: equal counts mean that a helper is running again,
  // however often it ended, and one more ending than restarts means that none is left.
  const struct {
    platform::HelperEndings ends;
    std::string says;
  } cases[] = {
      {{0, 0}, watching},
      {{1, 1}, watching + " The ICMP helper ended; started again."},
      {{2, 2}, watching + " The ICMP helper ended; started again."},
      // The replacement ended too soon to be replaced in turn.
      {{2, 1},
       watching + " The ICMP helper ended and could not be started again: no ICMP probe can "
                  "leave. Start the watch again to try a new helper."},
  };
  for (const auto& c : cases) {
    probes.helperEndings = c.ends;
    open();
    w->watch("10.0.4.2");
    rounds(1);
    EXPECT_EQ(get<QLabel>("WatchStatus")->text().toStdString(), c.says)
        << c.ends.ended << " " << c.ends.restarted;
  }
  // A stopped watch has no helper to speak of.
  get<QPushButton>("WatchStop")->click();
  // The fake still reports two endings and one restart from the last case, so the sentence is gone
  // because of the stop and not because the counts changed.
  EXPECT_EQ(get<QLabel>("WatchStatus")->text().toStdString(),
            "Stopped watching 10.0.4.2: 1 round, 4 hops.");
}

TEST_F(WatchWindow, StopEndsTheWatchAndStartBeginsAgain) {
  open();
  w->watch("10.0.4.2");
  rounds(2);
  // Stopped while paused, so that the stop finds a pause still open and has to give it an end.
  get<QPushButton>("WatchPause")->click();
  get<QPushButton>("WatchStop")->click();
  EXPECT_FALSE(w->engine().running());
  EXPECT_EQ(probes.underway(), 0u);
  const size_t sent = probes.sent.size();
  clock.advance(5s);
  w->catchUp();
  EXPECT_EQ(probes.sent.size(), sent);
  EXPECT_EQ(get<QLabel>("WatchStatus")->text().toStdString(),
            "Stopped watching 10.0.4.2: 2 rounds, 4 hops.");
  // What it found stays to be copied or saved, its pause closed.
  const net::WatchReport r = w->report();
  EXPECT_EQ(r.rows.size(), 4u);
  ASSERT_EQ(r.pauses.size(), 1u);
  EXPECT_FALSE(r.pauses[0].end.empty());
  get<QPushButton>("WatchStart")->click();
  EXPECT_TRUE(w->engine().running());
  rounds(1);
}

TEST_F(WatchWindow, PausesAreInTheReport) {
  open();
  w->watch("10.0.4.2");
  rounds(1);
  // Three clicks pause, resume and pause again: two pauses, of which only the first has an end.
  auto* pause = get<QPushButton>("WatchPause");
  pause->click();
  pause->click();
  pause->click();
  const net::WatchReport r = w->report();
  ASSERT_EQ(r.pauses.size(), 2u);
  EXPECT_FALSE(r.pauses[0].end.empty());
  EXPECT_TRUE(r.pauses[1].end.empty());  // still paused
  get<QPushButton>("WatchReset")->click();
  // The finished pause belonged to the time before the reset and is dropped; the open one starts
  // again with it.
  ASSERT_EQ(w->report().pauses.size(), 1u);  // paused still, from the reset on
}

TEST_F(WatchWindow, CopySaysSoUntilTheNoticeEnds) {
  open();
  w->watch("10.0.4.2");
  rounds(1);
  get<QPushButton>("WatchCopy")->click();
  auto* status = get<QLabel>("WatchStatus");
  EXPECT_EQ(status->text(), "Report copied to the clipboard.");
  rounds(2);  // a round does not push it away
  EXPECT_EQ(status->text(), "Report copied to the clipboard.");
  // The notice's time runs out.
  for (QTimer* t : w->findChildren<QTimer*>()) {
    // The notice runs on a Qt timer that the manual clock does not move, so the test finds it by
    // its interval. If no timer matched, the notice would stay and the last check would fail.
    if (t->interval() != WatchFrm::kNoticeMs) continue;
    EXPECT_TRUE(t->isActive());
    t->stop();
    // `timeout` is a private signal that cannot be emitted from outside, so it is called by name.
    // The direct connection runs its slots before the next line.
    QMetaObject::invokeMethod(t, "timeout", Qt::DirectConnection);
  }
  EXPECT_TRUE(status->text().startsWith("Watching 10.0.4.2: ")) << status->text().toStdString();
}

TEST_F(WatchWindow, EscapeAndCtrlWClose) {
  for (const QKeySequence& key :
       {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    open();
    w->watch("10.0.4.2");
    // Shortcuts work only in the active window. The focus then goes to the table, to show that the
    // keys are not lost on a child that handles keys itself.
    QApplication::setActiveWindow(w.get());
    get<QTableView>("WatchTable")->setFocus();
    QTest::keySequence(w.get(), key);
    EXPECT_FALSE(w->isVisible()) << key.toString().toStdString();
    EXPECT_EQ(probes.open(), 0);
  }
}

// Save Report starts where Save As does, under a name with the date and a
// host that no file dialog stumbles on.
TEST_F(WatchWindow, SaveReportSuggestsADatedNameInTheDocumentsFolder) {
  open();
  w->watch("fd00:4::2");
  QString suggested;
  w->setSaveDialogs({[&](QWidget*, const QString& s, const QString&, QString*) {
                       suggested = s;
                       // An empty path is a cancelled dialog, so nothing is written and only the
                       // suggested name is kept.
                       return QString();
                     },
                     [](QWidget*, const QString&) {},
                     [](QWidget*, const QString&) { return true; }});
  get<QPushButton>("WatchSave")->click();
  const QDateTime now = QDateTime::currentDateTime();
  const QString expected = suggestedSavePath("watch-fd00-4-2", now);
  // The second may have turned meanwhile.
  EXPECT_EQ(QFileInfo(suggested).path(), QFileInfo(expected).path());
  EXPECT_TRUE(QFileInfo(suggested).fileName().startsWith("netsonde-watch-fd00-4-2-"))
      << suggested.toStdString();
}

TEST(WatchFileName, TakesWhatFileNamesDislikeOutOfTheHost) {
  // A run of unwanted characters becomes one dash, and none stays at either end: in
  // "[fe80::1%eth0]" the brackets go and "::" and "%" turn into a dash each. Dots inside a name
  // and letters beyond ASCII stay; ".." leaves nothing.
  const struct {
    const char* host;
    const char* part;
  } cases[] = {
      {"dest.lab", "dest.lab"},
      {"[fe80::1%eth0]", "fe80-1-eth0"},
      {"2001:db8::1", "2001-db8-1"},
      {"a/b\\c", "a-b-c"},
      {" odd name ", "odd-name"},
      {"..", ""},
      {"", ""},
      {"b\u00fccher.lab", "b\u00fccher.lab"},
      {"x\ty", "x-y"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fileNamePart(QString::fromUtf8(c.host)).toStdString(), c.part) << c.host;
  const QDateTime at(QDate(2026, 12, 20), QTime(15, 4, 5));
  EXPECT_TRUE(
      suggestedWatchReportPath("[::1]", at).endsWith("/netsonde-watch-1-20261220-150405.txt"));
  // With nothing left of the host, its dash goes too, and the date follows "watch" directly.
  EXPECT_TRUE(suggestedWatchReportPath("..", at).endsWith("/netsonde-watch-20261220-150405.txt"));
}

TEST(ColumnShare, NarrowColumnsGiveWayInProportionTheHostKeepingTheMost) {
  const struct {
    const char* name;
    std::vector<int> wanted;
    int available;
    std::vector<int> widths;
  } cases[] = {
      {"room to spare", {30, 200, 50, 50}, 400, {30, 270, 50, 50}},
      {"exactly enough", {30, 200, 50, 50}, 330, {30, 200, 50, 50}},
      {"half the room", {30, 200, 50, 50}, 165, {15, 100, 25, 25}},
      // A short host: it still ends no narrower than the widest other.
      {"short host", {40, 20, 80, 80}, 110, {15, 33, 31, 31}},
      {"no room", {30, 200, 50}, 0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const std::vector<int> got = shareWidths(c.wanted, c.available, 1);
    EXPECT_EQ(got, c.widths) << c.name;
  }
}

TEST_F(WatchWindow, ANarrowWindowNarrowsEveryColumn) {
  fp.hostsByAddr[address(1)] = {"a-router-with-a-long-name.in-a-long-domain.example.org", {}, {}};
  open();
  // Wide enough at first that the later narrowing has something to take away.
  w->resize(1400, w->height());
  w->watch("10.0.4.2");
  rounds(1);
  // The bare address has 8 characters, so more than 50 means that the long name has arrived and
  // the host column wants its full width.
  ASSERT_TRUE(settle([&] { return cell(0, WatchTableModel::Host).size() > 50; }));
  auto* table = get<QTableView>("WatchTable");
  auto* header = table->horizontalHeader();
  // Kept from the wide window, to compare with once it is narrow.
  std::vector<int> wide;
  for (int c = 0; c < WatchTableModel::ColumnCount; ++c) wide.push_back(header->sectionSize(c));
  w->resize(w->minimumSizeHint().width(), w->height());
  // Lets the resize reach the table and its columns before they are measured.
  QCoreApplication::processEvents();
  int used = 0;
  for (int c = 0; c < WatchTableModel::ColumnCount; ++c) {
    used += header->sectionSize(c);
    if (c != WatchTableModel::Host) {
      EXPECT_LE(header->sectionSize(c), header->sectionSize(WatchTableModel::Host)) << c;
    }
  }
  // Nothing is cut off at the right; the numbers gave way too.
  EXPECT_LE(used, table->viewport()->width());
  EXPECT_LT(header->sectionSize(WatchTableModel::Loss), wide[WatchTableModel::Loss]);
  EXPECT_LT(header->sectionSize(WatchTableModel::Host), wide[WatchTableModel::Host]);
}

// The pages' Watch buttons open a watch of the host in their field.
class WatchButtons : public ::testing::Test, public support::WindowFixture {
 protected:
  watchtest::ManualClock clock;
  fake::FakeProbeApi probes{clock};
  // The watches are top-level windows that no member here owns. They are deleted now because
  // TearDown runs before the prober and the clock they use are destroyed. The list is a copy, so
  // deleting while going through it is allowed.
  void TearDown() override {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == "WatchFrm") delete top;
  }
};

TEST_F(WatchButtons, OnPingAndTrace) {
  const struct {
    int page;
    const char* field;
    const char* button;
  } cases[] = {{4, "PingHost", "WatchPing"}, {5, "TraceCmd", "WatchTrace"}};
  openShown();
  window->setWatchLayer(platform::Platform{fp, fp, fp, &probes});
  for (const auto& c : cases) {
    showPage(c.page);
    // The spaces around the host check that it is trimmed before it reaches the watch's own field.
    type(c.field, " 10.0.4.2 ");
    click(c.button);
    WatchFrm* opened = nullptr;
    // Looks for a visible window with a started engine, which the window of the pass before no
    // longer is once it has been closed.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<WatchFrm*>(top); f && f->isVisible() && f->engine().started())
        opened = f;
    ASSERT_NE(opened, nullptr) << c.button;
    EXPECT_EQ(opened->findChild<QLineEdit*>("WatchHost")->text(), "10.0.4.2");
    EXPECT_EQ(opened->engine().target().text(), "10.0.4.2");
    opened->close();
  }
}

// Closing the main window with watches open asks about them: closed with
// it, kept with a way back to it, or the close called off.
TEST_F(WatchButtons, ClosingTheMainWindowAsksAboutTheWatches) {
  openShown();
  window->setWatchLayer(platform::Platform{fp, fp, fp, &probes});
  WatchLauncher& watches = window->watchLauncher();
  const struct {
    WatchesOnClose answer;
    bool mainShown, watchShown;
  } cases[] = {{WatchesOnClose::Cancel, true, true},
               {WatchesOnClose::Keep, false, true},
               {WatchesOnClose::Close, false, false}};
  for (const auto& c : cases) {
    // The case before may have left the main window hidden.
    window->show();
    // A QPointer becomes null if the window is deleted on closing, so the checks below can ask
    // about it either way.
    QPointer<WatchFrm> watch = watches.open("10.0.4.2");
    ASSERT_TRUE(watch);
    int asked = 0;
    watches.setQuestion([&](QWidget*) {
      ++asked;
      return c.answer;
    });
    window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(window->isVisible(), c.mainShown);
    EXPECT_EQ(watch && watch->isVisible(), c.watchShown);
    // With Keep the watch outlives the hidden main window, and its button is what brings that
    // window back.
    if (watch && !c.mainShown) {
      // The way back.
      watch->findChild<QPushButton*>("WatchMainWindow")->click();
      EXPECT_TRUE(window->isVisible());
    }
    watches.closeAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(watches.openCount(), 0);
  }
  // Without watches nothing is asked.
  int asked = 0;
  watches.setQuestion([&](QWidget*) {
    ++asked;
    return WatchesOnClose::Cancel;
  });
  // The answer would have been Cancel, so a window that does close shows a second time that nobody
  // was asked.
  window->close();
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(window->isVisible());
}

}  // namespace

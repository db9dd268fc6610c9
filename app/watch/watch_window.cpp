/*
 * Probes a host round after round and shows the hops' figures in a table, a chart, a verdict and a
 * list of events. A start looks the typed name up on a polled timer; begin() then clears the state
 * of the last watch and hands the address to the session. From there the driver calls probed(),
 * which logs events and marks the window dirty, and a single-shot timer turns those marks into
 * refresh(). refresh() fills the table first, since the chart and a period's verdict read its
 * rows. The driver must halt before the session stops.
 */
#include "app/watch/watch_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/look/pictures.h"
#include "app/watch/column_share.h"
#include "app/watch/probe_driver.h"
#include "app/watch/watch_chart.h"
#include "app/watch/watch_chart_feed.h"
#include "app/watch/watch_file_name.h"
#include "app/watch/watch_range_bar.h"
#include "app/watch/watch_table_model.h"
#include "app/widgets/file_replace.h"
#include "app/widgets/save_file.h"
#include "net/host_text.h"

namespace {

// Used when the constructor is given no clock. It is steady, so setting the system's time does not
// bend the intervals measured on it.
class SteadyClock : public net::WatchClock {
 public:
  net::WatchTime now() const override { return std::chrono::steady_clock::now(); }
};

constexpr char kSaveTitle[] = "Save Report";
constexpr char kOpenTitle[] = "Open Report";

// The real dialogs behind the window's hooks. They are given by position, so their order here must
// match the fields of SaveDialogs.
WatchFrm::SaveDialogs ownSaveDialogs() {
  return {
      [](QWidget* parent, const QString& suggested, const QString& filters, QString* filter) {
        // The question about replacing is asked once the suffix is
        // added: the name typed may not be the file that is written.
        return QFileDialog::getSaveFileName(parent, kSaveTitle, suggested, filters, filter,
                                            QFileDialog::DontConfirmOverwrite);
      },
      [](QWidget* parent, const QString& message) {
        QMessageBox::warning(parent, kSaveTitle, message);
      },
      [](QWidget* parent, const QString& path) { return confirmReplace(parent, path, kSaveTitle); },
      [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, kOpenTitle, {},
                                            "JSON report (*.json);;All files (*)");
      },
      [](QWidget* parent, const QString& message) {
        QMessageBox::warning(parent, kOpenTitle, message);
      }};
}

// The table and the chart are drawn at most this often: four times a
// second reads as live, and each drawing of thirty rows, their texts shaped
// again, costs more than the probes it shows.
constexpr int kRepaintMs = 250;
// Lookups are polled, so an answer may wait this long before the window sees it. lookupsPoll()
// stops the timer once nothing is pending.
constexpr int kLookupPollMs = 100;

// The object's own address recast, not the id of a native window. It tells this object from others
// only as long as the object lives.
platform::HWND windowHandleOf(const QObject* o) { return reinterpret_cast<platform::HWND>(o); }

// The order is that of the combo box: item i of proto_ is kProtocols[i], both in protocol() and in
// watch(request). A kind added here gets its item by itself.
const platform::ProbeKind kProtocols[] = {platform::ProbeKind::IcmpEcho, platform::ProbeKind::Udp,
                                          platform::ProbeKind::TcpSyn};

// "1 round", "2 rounds".
QString counted(int64_t n, const char* noun) {
  // Anything but 1 takes the "s", so 0 reads "0 rounds". A noun with an irregular plural would
  // come out wrong.
  return QString::number(n) + " " + noun + (n == 1 ? "" : "s");
}

// An address typed with a zone can fail for the zone alone, so fe80::1%eth9 is answered with the
// name eth9 rather than with the whole address.
QString notFoundText(const QString& typed) {
  if (const auto literal = net::addressLiteral(typed.toStdString());
      literal && !literal->zone.empty())
    return "No host found: no interface is named " + QString::fromStdString(literal->zone) + ".";
  // A name typed with its root's dot ends the sentence itself.
  return "No address found for " + typed + (typed.endsWith('.') ? "" : ".");
}

// The sentence of the status for the ends of the watch's ICMP helper; the
// latest end decides.
QString helperEndText(const platform::HelperEndings& ends) {
  // The empty text adds nothing to the status. The other sentences start with a space because they
  // are appended to it.
  if (ends.ended == 0) return {};
  // Comparing the counts is enough to judge the latest end: 2 ended and 2 restarted means a helper
  // is back, 2 ended and 1 restarted means the last one is not.
  if (ends.restarted >= ends.ended) return " The ICMP helper ended; started again.";
  return " The ICMP helper ended and could not be started again: no ICMP probe can leave. "
         "Start the watch again to try a new helper.";
}

}  // namespace

// Members are built in the order the header declares them, and here each needs the one before:
// ownClock_, clock_, session_, driver_. A clock passed in is borrowed and must outlive the window.
// The driver's callback reaches widgets made only in the body, so the driver must not run before
// the constructor is done.
WatchFrm::WatchFrm(platform::Platform layer, const net::WatchClock* clock, QWidget* parent)
    : QWidget(parent, Qt::Window),
      dialogs_(ownSaveDialogs()),
      ownClock_(clock ? nullptr : std::make_unique<SteadyClock>()),
      clock_(clock ? *clock : *ownClock_),
      session_(layer, clock_, windowHandleOf(this)),
      driver_(new ProbeDriver(
          session_, clock_, [this](bool newRound) { probed(newRound); }, this)) {
  setObjectName("WatchFrm");
  setWindowTitle("Watch - Netsonde");
  setWindowIcon(programIcon());
  setAccessibleName("Watch a host");

  auto* hostLabel = new QLabel("&Host:", this);
  host_ = new QLineEdit(this);
  host_->setObjectName("WatchHost");
  host_->setAccessibleName("Host to watch");
  host_->setPlaceholderText("name or address");
  hostLabel->setBuddy(host_);
  start_ = new QPushButton("&Start", this);
  start_->setObjectName("WatchStart");
  start_->setAccessibleName("Start watching");
  auto* intervalLabel = new QLabel("&Interval:", this);
  interval_ = new QDoubleSpinBox(this);
  interval_->setObjectName("WatchInterval");
  interval_->setAccessibleName("Interval between rounds, in seconds");
  // The engine's own limits, so the box cannot hold an interval outside them.
  interval_->setRange(net::WatchEngine::kShortestIntervalS, net::WatchEngine::kLongestIntervalS);
  interval_->setDecimals(1);
  interval_->setSingleStep(0.1);
  interval_->setSuffix(" s");
  interval_->setValue(1.0);
  intervalLabel->setBuddy(interval_);
  auto* protoLabel = new QLabel("&Protocol:", this);
  proto_ = new QComboBox(this);
  proto_->setObjectName("WatchProto");
  proto_->setAccessibleName("Protocol of the probes");
  for (platform::ProbeKind k : kProtocols)
    proto_->addItem(QString::fromStdString(net::protocolName(k)));
  protoLabel->setBuddy(proto_);
  auto* portLabel = new QLabel("P&ort:", this);
  port_ = new QSpinBox(this);
  port_->setObjectName("WatchPort");
  port_->setAccessibleName("Destination port of UDP and TCP probes");
  port_->setRange(1, 65535);
  flow_ = new QComboBox(this);
  flow_->setObjectName("WatchFlow");
  flow_->setAccessibleName("Flows of the probes");
  // Varying becomes item 0 and Fixed item 1; begin() and watch(request) count on these indexes.
  for (net::WatchFlow f : {net::WatchFlow::Varying, net::WatchFlow::Fixed})
    flow_->addItem(QString::fromStdString(net::flowName(f)));
  asn_ = new QCheckBox("AS &numbers", this);
  asn_->setObjectName("WatchAsn");
  asn_->setToolTip(
      "Looks up the origin AS of every address that answers. The hops' addresses go to the "
      "public IP-to-ASN service (origin.asn.cymru.com) through your DNS resolver.");
  flow_->setToolTip(
      "Varying flows: each probe changes what routers hash on, so every equal-cost path "
      "shows. One flow: each hop's probes keep their ports, so the watch follows one path. "
      "ICMP echo keeps one identifier either way.");
  // One restart for a port typed, not one for each of its digits.
  port_->setKeyboardTracking(false);
  port_->setValue(net::defaultPort(platform::ProbeKind::Udp));
  // The box starts on ICMP echo, the first protocol, which has no port. The handler of proto_
  // enables it for UDP and TCP.
  port_->setEnabled(false);
  portLabel->setBuddy(port_);
  // Access keys clear of the labels' (Host, Start, Interval, Protocol,
  // Port); Pause and Resume share theirs.
  pause_ = new QPushButton(this);
  pause_->setObjectName("WatchPause");
  showPaused(false);
  stop_ = new QPushButton("S&top", this);
  stop_->setObjectName("WatchStop");
  stop_->setAccessibleName("Stop watching");
  reset_ = new QPushButton("&Reset", this);
  reset_->setObjectName("WatchReset");
  reset_->setAccessibleName("Reset the statistics");
  save_ = new QPushButton("Sa&ve Report\u2026", this);
  save_->setObjectName("WatchSave");
  save_->setAccessibleName("Save report");
  copy_ = new QPushButton("&Copy", this);
  copy_->setObjectName("WatchCopy");
  copy_->setAccessibleName("Copy the report");
  open_ = new QPushButton("Op&en Report\u2026", this);
  open_->setObjectName("WatchOpen");
  open_->setAccessibleName("Open a saved report");
  mainWindow_ = new QPushButton("&Main Window", this);
  mainWindow_->setObjectName("WatchMainWindow");
  mainWindow_->setAccessibleName("Show the main window");
  status_ = new QLabel(this);
  status_->setObjectName("WatchStatus");
  status_->setAccessibleName("Watch status");
  status_->setWordWrap(true);
  mtu_ = new QLabel(this);
  mtu_->setObjectName("WatchMtu");
  mtu_->setAccessibleName("Path MTU");
  verdict_ = new QLabel(this);
  verdict_->setObjectName("WatchVerdict");
  verdict_->setAccessibleName("Where loss starts");
  verdict_->setWordWrap(true);
  events_ = new QListWidget(this);
  events_->setObjectName("WatchEvents");
  events_->setAccessibleName("Events of the path");

  model_ = new WatchTableModel(this);
  table_ = new QTableView(this);
  table_->setObjectName("WatchTable");
  table_->setAccessibleName("Hops");
  table_->setModel(model_);
  table_->setColumnHidden(WatchTableModel::As, true);  // until AS numbers are asked for
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Up to four rows at once are charted together.
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->verticalHeader()->hide();
  // The widths are shared out on each resize and each new content.
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->horizontalHeader()->setStretchLastSection(false);
  // Else the header widens what the share narrowed, past the right edge.
  table_->horizontalHeader()->setMinimumSectionSize(1);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The viewport's width is what the columns share, so its resizes are watched, not those of the
  // table around it.
  table_->viewport()->installEventFilter(this);
  table_->setAlternatingRowColors(true);
  // Needs model_ to exist already. chartSelected() later hands the feed to the chart.
  chartFeed_ = std::make_unique<WatchChartFeed>(session_, *model_, startedWall_, eventLog_);
  auto* chartPane = new QWidget(this);
  chart_ = new WatchChart(chartPane);
  rangeBar_ = new WatchRangeBar(chartPane);
  auto* chartColumn = new QVBoxLayout(chartPane);
  chartColumn->setContentsMargins(0, 0, 0, 0);
  chartColumn->addWidget(chart_, 1);
  chartColumn->addWidget(rangeBar_);

  auto* top = new QHBoxLayout;
  top->addWidget(hostLabel);
  top->addWidget(host_, 1);
  top->addWidget(start_);
  top->addSpacing(12);
  top->addWidget(intervalLabel);
  top->addWidget(interval_);
  top->addSpacing(12);
  top->addWidget(protoLabel);
  top->addWidget(proto_);
  top->addWidget(portLabel);
  top->addWidget(port_);
  // What the path is watched for, beside the probes' own settings, so that
  // the host keeps its room.
  auto* paths = new QHBoxLayout;
  paths->addWidget(flow_);
  paths->addWidget(asn_);
  paths->addSpacing(12);
  paths->addWidget(mtu_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pause_);
  buttons->addWidget(stop_);
  buttons->addWidget(reset_);
  buttons->addStretch(1);
  buttons->addWidget(mainWindow_);
  buttons->addWidget(copy_);
  buttons->addWidget(save_);
  buttons->addWidget(open_);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(table_);
  split->addWidget(chartPane);
  split->addWidget(events_);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  split->setStretchFactor(2, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(status_);
  layout->addLayout(paths);
  layout->addWidget(verdict_);
  layout->addWidget(split, 1);
  layout->addLayout(buttons);
  resize(760, 560);
  // In the order they read, not the order they were made.
  QWidget* const order[] = {host_,   start_, interval_, proto_, port_,
                            flow_,   asn_,   table_,    chart_, rangeBar_->wholeWatchButton(),
                            events_, pause_, stop_,     reset_, mainWindow_,
                            copy_,   save_,  open_};
  // Each call links one pair, so a widget left out of the list keeps the place its creation gave
  // it.
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  repaint_ = new QTimer(this);
  // Single-shot, and started by markDirty() only when idle, so a burst of probes ends in one
  // refresh about 250 ms after its first.
  repaint_->setSingleShot(true);
  repaint_->setInterval(kRepaintMs);
  connect(repaint_, &QTimer::timeout, this, &WatchFrm::refresh);
  lookupTimer_ = new QTimer(this);
  lookupTimer_->setInterval(kLookupPollMs);
  connect(lookupTimer_, &QTimer::timeout, this, &WatchFrm::lookupsPoll);
  notice_ = new QTimer(this);
  notice_->setSingleShot(true);
  notice_->setInterval(kNoticeMs);
  // The text before the notice returns only if the label still shows the notice; anything written
  // meanwhile stays. A single-shot timer is no longer active when it fires, so showStatus() is not
  // held back here and brings the status up to date.
  connect(notice_, &QTimer::timeout, this, [this] {
    if (status_->text() == notice_->property("text").toString())
      status_->setText(notice_->property("before").toString());
    showStatus();
  });
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
    connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);

  connect(start_, &QPushButton::clicked, this, &WatchFrm::WatchStartClick);
  connect(host_, &QLineEdit::returnPressed, this, &WatchFrm::WatchStartClick);
  connect(pause_, &QPushButton::clicked, this, &WatchFrm::WatchPauseClick);
  connect(stop_, &QPushButton::clicked, this, &WatchFrm::WatchStopClick);
  connect(mainWindow_, &QPushButton::clicked, this, &WatchFrm::mainWindowAsked);
  connect(reset_, &QPushButton::clicked, this, &WatchFrm::WatchResetClick);
  connect(save_, &QPushButton::clicked, this, &WatchFrm::WatchSaveClick);
  connect(copy_, &QPushButton::clicked, this, &WatchFrm::WatchCopyClick);
  connect(open_, &QPushButton::clicked, this, &WatchFrm::WatchOpenClick);
  // The engine takes the new interval before the driver rearms, or the driver would rearm under
  // the old one. There is no begin() here, so unlike a change of protocol this does not start the
  // watch over.
  connect(interval_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    session_.engine().setInterval(v);
    driver_->rearm();
    showStatus();
  });
  connect(proto_, &QComboBox::currentIndexChanged, this, [this] {
    const platform::ProbeKind kind = protocol().kind;
    port_->setEnabled(kind != platform::ProbeKind::IcmpEcho);
    if (kind != platform::ProbeKind::IcmpEcho) {
      // Without the blocker the new default port would emit valueChanged and call
      // protocolChanged() as well, and one choice of protocol would restart the watch twice.
      const QSignalBlocker quiet(port_);
      port_->setValue(net::defaultPort(kind));
    }
    protocolChanged();
  });
  connect(port_, &QSpinBox::valueChanged, this, &WatchFrm::protocolChanged);
  connect(flow_, &QComboBox::currentIndexChanged, this, &WatchFrm::protocolChanged);
  connect(asn_, &QCheckBox::toggled, this, &WatchFrm::asnToggled);
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &WatchFrm::chartRowsPicked);
  // A period picked on the chart is shown beside it, and the table, the
  // verdicts and the reports are worked out over it alone.
  connect(chart_, &WatchChart::periodPicked, this, [this](double fromS, double toS) {
    rangeBar_->showPeriod(chart_axis::periodText(startedWall_, fromS, toS));
    // The chart speaks in seconds, the period in whole milliseconds from the start, and nothing
    // lies before 0: a pick from -0.4 to 2.5 becomes 0 to 2500.
    setPeriod(static_cast<net::WatchMs>(std::llround(std::max(0.0, fromS) * 1000)),
              static_cast<net::WatchMs>(std::llround(std::max(0.0, toS) * 1000)));
  });
  connect(chart_, &WatchChart::periodCleared, this, [this] {
    rangeBar_->showWholeWatch();
    clearPeriod();
  });
  connect(rangeBar_->wholeWatchButton(), &QPushButton::clicked, chart_, &WatchChart::clearPeriod);
  // The box got its first value before valueChanged was connected, so the engine has not heard of
  // it yet.
  session_.engine().setInterval(interval_->value());
  chart_->clear();
  status_->setText("Type the name or address of a host, then Start.");
}

// A window can be destroyed without ever being closed. After a close this is the second call,
// which endProbes() has to bear.
WatchFrm::~WatchFrm() { endProbes(); }

// Gives the address with its zone in the best form known. A typed fe80::1%eth0 comes back as
// typed; a name that led to a scoped address gets the interface's number, as in fe80::1%3; an
// address without a scope stands alone.
std::string WatchFrm::reportAddress() const {
  // The zone as typed (fe80::1%eth0); the watched address knows only its
  // interface's number.
  const auto literal = net::addressLiteral(typed_.toStdString());
  const net::WatchAddress& target = engine().target();
  if (literal && !literal->zone.empty()) return literal->text;
  if (target.scope != 0) return target.text() + "%" + std::to_string(target.scope);
  return target.text();
}

// Ends the sending but leaves hasWatch_ as it is, so the figures of a stopped watch can still be
// shown, charted and saved.
void WatchFrm::endProbes() {
  // The notifiers go before the descriptors they watch.
  driver_->halt();
  session_.stop();
}

void WatchFrm::closeEvent(QCloseEvent* event) {
  endProbes();
  QWidget::closeEvent(event);
}

void WatchFrm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Makes up for the refreshes skipped while hidden, which left dirty_ set. Qt already counts the
  // widget as visible here, so refresh() does not return early again.
  if (dirty_) refresh();
}

net::WatchProtocol WatchFrm::protocol() const {
  // A combo box without a current item gives -1; the clamp makes that 0, ICMP echo, and keeps the
  // index inside kProtocols.
  const int i = std::clamp(proto_->currentIndex(), 0, static_cast<int>(std::size(kProtocols)) - 1);
  net::WatchProtocol p{kProtocols[i], 0};
  // For a kind without a port the number stays 0, whatever the disabled box still shows.
  if (p.hasPort()) p.port = static_cast<uint16_t>(port_->value());
  return p;
}

// A blank host is put in the box but starts nothing, and a watch that is running goes on.
void WatchFrm::watch(const QString& host) {
  host_->setText(host);
  if (!host.trimmed().isEmpty()) WatchStartClick();
}

void WatchFrm::watch(const WatchRequest& request) {
  {
    // One start for all of it, below.
    const QSignalBlocker quietProto(proto_), quietPort(port_), quietFlow(flow_);
    // asn_ is left unblocked on purpose: asnToggled() must hear of the change to tell the session
    // and to show or hide the column.
    asn_->setChecked(request.asn);
    flow_->setCurrentIndex(request.flow == net::WatchFlow::Fixed ? 1 : 0);
    const auto* kind =
        std::find(std::begin(kProtocols), std::end(kProtocols), request.protocol.kind);
    proto_->setCurrentIndex(static_cast<int>(kind - std::begin(kProtocols)));
    // The handler of proto_ is silenced here, so what it does to the port box is done by hand. A
    // request without a port shows the default of UDP, as a new window does.
    port_->setEnabled(request.protocol.hasPort());
    port_->setValue(request.protocol.hasPort() ? request.protocol.port
                                               : net::defaultPort(platform::ProbeKind::Udp));
  }
  // Not blocked, and set before the start, so valueChanged gives the engine the requested interval
  // before the new watch begins.
  interval_->setValue(request.intervalS);
  watch(request.host);
}

void WatchFrm::WatchStartClick() {
  // Kept apart from the box, which may be edited while a watch runs. Titles, reports and the
  // suggested file name use this copy.
  typed_ = host_->text().trimmed();
  if (typed_.isEmpty()) {
    status_->setText("Type the name or address of a host to watch.");
    return;
  }
  endProbes();
  // A new host, so nothing of the last one stays, and it runs: a pause was
  // of the watch that ended.
  hasWatch_ = false;
  saved_.reset();
  pauses_.clear();
  showPaused(false);
  // With no watch and no saved report left, this empties the table and the chart, so that old rows
  // do not stand beside the new lookup.
  refresh();
  session_.lookups().resolve(typed_.toStdString());
  resolving_ = true;
  // One poll right away, so an answer that is already there need not wait for the timer. If it
  // was, resolving_ is false again and the status written by begin() or failed() must not be
  // covered by "Looking up".
  lookupsPoll();
  if (resolving_) {
    status_->setText("Looking up " + typed_ + "\u2026");
    lookupTimer_->start();
  }
}

// During a lookup nothing is needed, since begin() reads the settings when the address arrives. A
// stopped watch is not started again by a change of settings.
void WatchFrm::protocolChanged() {
  // As a new host does: the watch so far was of another path.
  if (!resolving_ && hasWatch_ && engine().running()) begin(engine().target());
}

// Starts a watch on an address already resolved: a new one from lookupsPoll(), or the same target
// again from protocolChanged(). Everything the last watch left in the window is dropped on the
// way.
void WatchFrm::begin(const net::WatchAddress& address) {
  endProbes();
  chartRows_.clear();
  chart_->clear();
  rangeBar_->showWholeWatch();
  // Protocol and flow are given to the session before start(), so that the watch begins with them.
  session_.setProtocol(protocol());
  session_.setFlow(flow_->currentIndex() == 1 ? net::WatchFlow::Fixed : net::WatchFlow::Varying);
  setWindowTitle(typed_ + " - " + QString::fromStdString(net::protocolInUse(protocol())) +
                 " - Watch - Netsonde");
  session_.start(address);
  hasWatch_ = true;
  // The wall time of the watch's second 0. The times of events, periods and reports are this plus
  // the time since the start.
  startedWall_ = std::chrono::system_clock::now();
  period_ = {};
  eventLog_.clear();
  events_->clear();
  pauses_.clear();
  // Still set if the protocol changed during a pause, or if Pause was pressed while the name was
  // looked up. The new watch then begins paused, with an open pause from its first moment.
  if (paused_) {
    session_.engine().pause();
    pauses_.push_back({startedWall_, std::nullopt});
  } else {
    session_.engine().resume();
  }
  markDirty();
  showStatus();
  // Comes last, because probed() works with the start time and the event log, which have to belong
  // to the new watch by then.
  driver_->run();
}

void WatchFrm::probed(bool newRound) {
  // Answers may bring new addresses to look up after lookupsPoll() has stopped the timer. It is
  // started only when idle: start() on a running timer counts its 100 ms anew, and probes closer
  // together than that would put the poll off again and again.
  if ((session_.lookups().pending() || asnPending()) && !lookupTimer_->isActive())
    lookupTimer_->start();
  // On the watch's own clock, which the tests and screenshots move.
  const auto at = startedWall_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                     std::chrono::duration<double>(engine().secondsSinceStart()));
  bool changed = eventLog_.update(session_.engine(), at);
  // A route that changed its length may change the path MTU too.
  if (changed && eventLog_.events().back().kind == net::WatchEventKind::DestinationMoved)
    session_.searchPathMtu();
  if (session_.pollPathMtu()) {
    // Relies on mtu() holding a value whenever pollPathMtu() has returned true.
    eventLog_.pathMtu(*session_.pathMtu().mtu(), at, session_.engine().secondsSinceStart());
    changed = true;  // the label, at least
  }
  if (changed) showPath();
  // The status counts rounds; between them the showStatus() in refresh() is enough.
  if (newRound) showStatus();
  markDirty();
}

// Collects whatever the lookups have finished: host names, AS numbers and, during a start, the
// address to watch. New names and numbers only mark the window dirty, while the address leads on
// to begin() or failed().
void WatchFrm::lookupsPoll() {
  if (session_.lookups().poll()) markDirty();
  if (session_.pollAsn()) markDirty();
  if (resolving_) {
    if (const auto r = session_.lookups().takeResolved()) {
      // Cleared before begin(), because showStatus() writes nothing while it is set.
      resolving_ = false;
      if (r->found)
        begin(r->address);
      else
        failed(notFoundText(typed_));
    }
  }
  // Checked at the end, as begin() above may have led to new lookups. Names and AS numbers keep
  // the timer going after the host itself is resolved.
  if (!session_.lookups().pending() && !resolving_ && !asnPending()) lookupTimer_->stop();
}

// Without an AS lookup object nothing counts as pending.
bool WatchFrm::asnPending() const { return session_.asn() && session_.asn()->pending(); }

// The function holds a pointer to this window, so it must not be kept longer than the window
// lives.
std::function<std::string(const net::WatchAddress&)> WatchFrm::nameOf() const {
  return [this](const net::WatchAddress& a) { return session_.lookups().nameOf(a); };
}

std::function<std::string(const net::WatchAddress&)> WatchFrm::asOf() const {
  // The result is then an empty function, and whoever gets it has to test it before calling: an
  // empty std::function throws when called.
  if (!session_.asn()) return {};
  return [this](const net::WatchAddress& a) { return session_.asn()->cellOf(a); };
}

void WatchFrm::asnToggled(bool on) {
  session_.setAsn(on);
  table_->setColumnHidden(WatchTableModel::As, !on);
  // Showing or hiding a column changes what the others may take, and the viewport does not resize,
  // so the event filter would not see to it.
  shareColumns();
  // The timer cannot be left to probed() alone: on a stopped watch no probe comes to start it.
  if (asnPending() && !lookupTimer_->isActive()) lookupTimer_->start();
  markDirty();
}

// The reason is written after refresh(), and it stays, since showStatus() leaves the label alone
// while hasWatch_ is false.
void WatchFrm::failed(const QString& why) {
  hasWatch_ = false;
  setWindowTitle("Watch - Netsonde");
  refresh();
  status_->setText(why);
}

void WatchFrm::markDirty() {
  dirty_ = true;
  // Starting a running timer would count its 250 ms anew, and a steady flow of probes could then
  // keep the table from ever being drawn.
  if (!repaint_->isActive()) repaint_->start();
}

void WatchFrm::refresh() {
  // A hidden window is drawn when it shows again.
  if (!isVisible()) return;
  dirty_ = false;
  ++refreshes_;
  const bool known = hasWatch_ && engine().destinationHop() > 0;
  // A watch, running or stopped, comes before an opened report. With neither, the table is
  // emptied.
  if (hasWatch_) {
    auto rows = net::periodRows(engine(), nameOf(), asOf(), period_);
    // Worked out while rows is still whole, before it is moved into the model. Entry i of the
    // kinds belongs to row i.
    auto kinds = net::lossKindsOf(rows);
    model_->setRows(std::move(rows), std::move(kinds), known);
  } else if (saved_) {
    showSaved();
  } else {
    model_->setRows({}, {}, false);
  }
  shareColumns();
  if (!chartRows_.empty() && !table_->selectionModel()->hasSelection()) {
    // A new row count resets the model and drops the selection.
    QItemSelection keep;
    for (int row : chartRows_)
      if (row < model_->rowCount())
        keep.select(model_->index(row, 0), model_->index(row, model_->columnCount() - 1));
    // select() emits selectionChanged, and chartRowsPicked() then rewrites chartRows_ from the
    // rows the table has now. With rows 2 and 6 picked and the table down to 5 rows, only 2 is
    // selected; the copy keeps 6 as well, so it can be selected again when the table has grown
    // back.
    const std::vector<int> rows = chartRows_;
    table_->selectionModel()->select(keep, QItemSelectionModel::ClearAndSelect);
    chartRows_ = rows;
  }
  // Runs after the model has its new rows, because the picked rows are turned into hops through
  // them.
  chartSelected();
  showStatus();
  showPath();
}

void WatchFrm::showPath() {
  // For the whole watch the engine alone is asked. For a picked period the verdict is drawn from
  // the table's rows, so the model must already hold the rows of that period; setPeriod() sees to
  // it by calling refresh().
  const QString verdict =
      !hasWatch_        ? QString()
      : period_.whole() ? QString::fromStdString(net::verdictOf(engine()).text)
                        : QString::fromStdString(net::verdictOf(engine(), model_->rows()).text);
  if (verdict_->text() != verdict) verdict_->setText(verdict);
  const QString mtu = hasWatch_ ? QString::fromStdString(session_.pathMtu().text()) : QString();
  if (mtu_->text() != mtu) mtu_->setText(mtu);
  const auto nameOf = [this](const net::WatchAddress& a) { return session_.lookups().nameOf(a); };
  const auto& events = eventLog_.events();
  // Item i is event i: when the log drops its oldest, the texts move up.
  while (static_cast<size_t>(events_->count()) > events.size()) delete events_->takeItem(0);
  for (size_t i = 0; i < events.size(); ++i) {
    // Each line is made anew on every call, since the name of an address may be found only after
    // its event was logged.
    const QString line = QString::fromStdString(net::eventLine(events[i], nameOf));
    if (i < static_cast<size_t>(events_->count())) {
      QListWidgetItem* item = events_->item(static_cast<int>(i));
      if (item->text() != line) item->setText(line);
    } else {
      events_->addItem(line);
    }
  }
}

void WatchFrm::chartRowsPicked() {
  chartRows_.clear();
  for (const QModelIndex& i : table_->selectionModel()->selectedRows())
    chartRows_.push_back(i.row());
  // Sorted before the cut, so the topmost rows are the ones kept, whatever order they were clicked
  // in. With a limit of four, a pick of 7, 2, 9, 4 and 3 charts 2, 3, 4 and 7.
  std::sort(chartRows_.begin(), chartRows_.end());
  if (chartRows_.size() > WatchChart::kMaxRows) chartRows_.resize(WatchChart::kMaxRows);
  chartSelected();
}

void WatchFrm::chartSelected() {
  if (!hasWatch_ && saved_) {
    chartSaved();
    return;
  }
  const int rows = hasWatch_ ? engine().rowCount() : 0;
  if (rows == 0) {
    chart_->clear();
    return;
  }
  // A table row is one responder; the chart plots its hop's probes, all
  // of them, so rows of one hop chart once.
  const auto& tableRows = model_->rows();
  std::vector<int> charted;
  for (int row : chartRows_) {
    // chartRows_ may hold rows the table no longer has; see the copy in refresh().
    if (row < 0 || static_cast<size_t>(row) >= tableRows.size()) continue;
    // Hops count from 1 and the engine's rows from 0. If table rows 2 and 3 are two responders of
    // hop 3, both give 2 here, and the hop is charted once.
    const int hopRow = tableRows[static_cast<size_t>(row)].hop - 1;
    if (hopRow < rows && std::find(charted.begin(), charted.end(), hopRow) == charted.end())
      charted.push_back(hopRow);
  }
  // With nothing picked the engine's last hop is charted.
  if (charted.empty()) charted.push_back(rows - 1);
  chart_->setRows(std::move(charted));
  chart_->setSource(chartFeed_.get());
}

void WatchFrm::showStatus() {
  const net::WatchEngine& e = engine();
  // The texts of a lookup, of a failed or not yet begun watch and of a notice stay until they are
  // done with.
  if (resolving_ || !hasWatch_ || notice_->isActive()) return;
  const net::WatchProtocol p = session_.protocol();
  const QString name = QString::fromStdString(net::protocolName(p.kind));
  const QString address = QString::fromStdString(reportAddress());
  QString t = (e.running() ? "Watching " : "Stopped watching ") + address;
  if (e.running() && e.paused()) t += " (paused)";
  t += ": " + counted(e.rounds(), "round");
  if (e.destinationHop() > 0) t += ", " + counted(e.destinationHop(), "hop");
  t += ".";
  // A stopped watch gets only its summary. What follows tells why probes of a running one fail or
  // slow down.
  if (!e.running()) {
    if (status_->text() != t) status_->setText(t);
    return;
  }
  if (const auto& end = e.unreachable())
    t += " The destination is unreachable: hop " + QString::number(end->hop) + " (" +
         QString::fromStdString(end->from.text()) + ") reports " +
         QString::fromUtf8(net::unreachableText(end->why)) + ".";
  // These states explain why nothing leaves at all; single probes that could not leave are counted
  // only where no such reason stands.
  switch (session_.proberState()) {
    case net::ProberState::NoProbes:
      t += " No probe leaves: this program was built without its probes.";
      break;
    case net::ProberState::Refused:
      if (p.kind == platform::ProbeKind::IcmpEcho)
        t += " ICMP is refused to this user: it needs the ICMP helper, unprivileged ICMP "
             "sockets or root. UDP and TCP need no privilege: choose one under Protocol.";
      else
        t += " " + name + " probes are refused to this user here: no probe leaves.";
      break;
    case net::ProberState::OpenFailed:
      t += " " + name + " probes cannot be opened here for this address's family (error " +
           QString::number(session_.proberError()) + "): no probe leaves.";
      break;
    case net::ProberState::None:
    case net::ProberState::Open:
      if (e.sendFailures() > 0) t += " " + counted(e.sendFailures(), "probe") + " could not leave.";
      break;
  }
  t += helperEndText(session_.helperEndings());
  // The pace is the program's own, whatever the protocol and however the
  // probes leave (the ICMP helper, raw sockets as root).
  if (e.intervalRaised())
    t += " Interval raised to " + QString::number(e.effectiveIntervalS(), 'f', 2) +
         " s: the program sends at most 100 probes a second.";
  if (status_->text() != t) status_->setText(t);
}

// Changes the flag and the button but not the engine, which the callers pause or resume
// themselves.
void WatchFrm::showPaused(bool paused) {
  paused_ = paused;
  pause_->setText(paused ? "Res&ume" : "Pa&use");
  pause_->setAccessibleName(paused ? "Resume" : "Pause");
}

void WatchFrm::WatchPauseClick() {
  showPaused(!paused_);
  const auto now = std::chrono::system_clock::now();
  if (paused_) {
    session_.engine().pause();
    // Without a running watch there is nothing to note yet; begin() opens the pause itself when it
    // finds paused_ set.
    if (engine().running()) pauses_.push_back({now, std::nullopt});
  } else {
    session_.engine().resume();
    // Only the last pause can still be open, so closing that one is enough.
    if (!pauses_.empty() && !pauses_.back().end) pauses_.back().end = now;
  }
  driver_->rearm();
  showStatus();
}

void WatchFrm::WatchStopClick() {
  lookupTimer_->stop();
  // WatchStartClick() ended the earlier watch before the lookup, so the lookup is all there is to
  // cancel.
  if (resolving_) {
    resolving_ = false;
    session_.lookups().cancelResolve();
    status_->setText("Stopped looking up " + typed_ + ".");
    return;
  }
  if (!engine().running()) return;
  endProbes();
  // An open pause ends with the watch; otherwise the report would go on giving it without an end.
  if (!pauses_.empty() && !pauses_.back().end)
    pauses_.back().end = std::chrono::system_clock::now();
  showPaused(false);
  markDirty();
  showStatus();
}

void WatchFrm::WatchResetClick() {
  if (!engine().started()) return;
  session_.engine().reset();
  // Moves together with the engine's reset, because the times of events are worked out from it.
  startedWall_ = std::chrono::system_clock::now();
  period_ = {};
  eventLog_.clear();
  events_->clear();
  // The pauses before belong to the statistics just dropped.
  pauses_.clear();
  // A pause still in force opens again at the new start, so that the report goes on showing it.
  if (paused_ && engine().running()) pauses_.push_back({startedWall_, std::nullopt});
  // Emptied along with the selection, or the next refresh() would select the old rows again.
  chartRows_.clear();
  table_->clearSelection();
  chart_->clear();
  rangeBar_->showWholeWatch();
  markDirty();
  driver_->rearm();
}

net::WatchReport WatchFrm::report() const {
  // An opened report is handed back as it was read, so saving or copying it does not mix in
  // anything of this session.
  if (!hasWatch_ && saved_) return *saved_;
  net::WatchReport r;
  r.protocol = session_.protocol();
  // Without a watch the report carries the protocol and nothing else.
  if (!hasWatch_) return r;
  r.target = typed_.toStdString();
  r.address = reportAddress();
  r.protocol = session_.protocol();
  const auto now = std::chrono::system_clock::now();
  // The whole watch ends now; a period's end may lie past it, too.
  const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - startedWall_);
  // Turns milliseconds of the watch into wall time, never later than now. Sixty seconds into a
  // watch, a period of 10000 to 90000 starts 10 seconds after the start and ends now. If the
  // system's clock was set back before the start, the elapsed time is negative and now is used for
  // both ends.
  const auto at = [&](net::WatchMs ms) {
    if (elapsedMs.count() <= 0 || ms >= static_cast<net::WatchMs>(elapsedMs.count())) return now;
    return startedWall_ + std::chrono::milliseconds(static_cast<int64_t>(ms));
  };
  r.start = net::isoLocalTime(at(period_.fromMs));
  r.end = net::isoLocalTime(at(period_.toMs));
  r.intervalS = engine().effectiveIntervalS();
  r.rounds = engine().rounds();
  r.rows = net::periodReportRows(
      engine(), nameOf(), asOf(), period_,
      std::chrono::duration_cast<std::chrono::milliseconds>(startedWall_.time_since_epoch())
          .count());
  r.asn = session_.asn() != nullptr;
  if (const auto mtu = session_.pathMtu().mtu()) {
    r.pathMtu = *mtu;
    r.pathMtuLoweredAt = session_.pathMtu().loweredAt();
  }
  // A pause that is still on goes into the report with an empty end.
  for (const Pause& p : pauses_)
    r.pauses.push_back({net::isoLocalTime(p.start), p.end ? net::isoLocalTime(*p.end) : ""});
  r.events = net::reportEvents(
      eventLog_, [this](const net::WatchAddress& a) { return session_.lookups().nameOf(a); });
  return r;
}

void WatchFrm::setPeriod(net::WatchMs fromMs, net::WatchMs toMs) {
  // A span that is empty or runs backwards means the whole watch, so a pick from 2500 to 2500 is
  // no period.
  period_ = fromMs < toMs ? net::WatchPeriod{fromMs, toMs} : net::WatchPeriod{};
  refresh();
}

// 0 is not less than 0, so setPeriod() falls back to the whole watch.
void WatchFrm::clearPeriod() { setPeriod(0, 0); }

// Takes the format from the name alone. The save dialog uses the other overload, as ".csv" stands
// for two formats.
bool WatchFrm::saveReport(const QString& fileName, QString* error) const {
  return saveReport(fileName, net::reportFormatOf(fileName.toStdString()), error);
}

// Succeeds when replaceFileContent() returns no message. error may be null; if given, it is
// emptied on success.
bool WatchFrm::saveReport(const QString& fileName, net::ReportFormat format, QString* error) const {
  const std::string text = net::formatReport(report(), format);
  const QString failed =
      replaceFileContent(fileName, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  if (error) *error = failed;
  return failed.isEmpty();
}

void WatchFrm::WatchSaveClick() {
  const QString text = "Text report (*.txt)", csv = "CSV (*.csv)", json = "JSON (*.json)",
                probes = "CSV, one line per probe (*.csv)";
  QString filter = text;
  QString name =
      dialogs_.chooseFile(this, suggestedWatchReportPath(typed_, QDateTime::currentDateTime()),
                          text + ";;" + csv + ";;" + json + ";;" + probes, &filter);
  // A cancelled dialog gives an empty name, and nothing is written.
  if (name.isEmpty()) return;
  // A suffix that was typed wins over the filter. Only a bare name gets one: "report" under either
  // CSV filter becomes "report.csv".
  if (QFileInfo(name).suffix().isEmpty())
    name += filter == csv || filter == probes ? ".csv" : filter == json ? ".json" : ".txt";
  if (!replaceAgreed(this, name, dialogs_.confirmReplace)) return;
  QString error;
  // Both CSV filters share one suffix, so only the filter can ask for a line per probe. For the
  // others the final name decides.
  const net::ReportFormat format =
      filter == probes ? net::ReportFormat::CsvProbes : net::reportFormatOf(name.toStdString());
  if (!saveReport(name, format, &error))
    dialogs_.reportFailure(this, "The report could not be written to " + name + ":\n" + error);
}

void WatchFrm::WatchCopyClick() {
  // The same report() that a save writes, so a picked period or an opened report is what gets
  // copied.
  QGuiApplication::clipboard()->setText(QString::fromStdString(net::reportText(report())));
  showNotice("Report copied to the clipboard.");
}

void WatchFrm::showNotice(const QString& text) {
  // The status the notice stands in for comes back when it goes, unless
  // something newer took its place meanwhile.
  if (!notice_->isActive()) notice_->setProperty("before", status_->text());
  // Lets the timer's handler tell whether the label still shows this notice.
  notice_->setProperty("text", text);
  status_->setText(text);
  // Starts the time over if a notice is already up, so a second one stays for its full length.
  notice_->start();
}

// The resize is only noticed, not consumed: the base class's answer is returned, so the viewport
// still handles the event itself.
bool WatchFrm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_->viewport() && event->type() == QEvent::Resize) shareColumns();
  return QWidget::eventFilter(watched, event);
}

void WatchFrm::shareColumns() {
  QHeaderView* header = table_->horizontalHeader();
  // QTableView makes sizeHintForColumn() protected, while it is public in the base class, hence
  // the pointer to the base.
  const QAbstractItemView* view = table_;
  std::vector<int> wanted;
  // Each column asks for the wider of its header and its cells, and a hidden one for 0. The list
  // has one entry per column, so positions in it are column numbers.
  for (int c = 0; c < WatchTableModel::ColumnCount; ++c)
    wanted.push_back(table_->isColumnHidden(c)
                         ? 0
                         : std::max(header->sectionSizeHint(c), view->sizeHintForColumn(c)));
  const std::vector<int> widths =
      shareWidths(wanted, table_->viewport()->width(), WatchTableModel::Host);
  // Sections that already have their width are left alone, which spares the header needless work
  // on each refresh.
  for (int c = 0; c < WatchTableModel::ColumnCount; ++c)
    if (header->sectionSize(c) != widths[static_cast<size_t>(c)])
      header->resizeSection(c, widths[static_cast<size_t>(c)]);
}

// Does at once what the driver and the lookup timer would do in their own time, so a caller need
// not wait for the timers.
void WatchFrm::pollNow() {
  driver_->run();
  lookupsPoll();
}

// Also draws without the repaint delay. refresh() still does nothing while the window is hidden.
void WatchFrm::catchUp() {
  pollNow();
  refresh();
}

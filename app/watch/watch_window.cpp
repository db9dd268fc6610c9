#include "app/watch/watch_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

#include "app/look/pictures.h"
#include "app/watch/watch_chart.h"
#include "app/watch/watch_table_model.h"
#include "app/widgets/file_replace.h"
#include "app/widgets/save_file.h"

namespace {

class SteadyClock : public net::WatchClock {
 public:
  net::WatchTime now() const override { return std::chrono::steady_clock::now(); }
};

constexpr char kSaveTitle[] = "Save Report";

WatchFrm::SaveDialogs ownSaveDialogs() {
  return {[](QWidget* parent, const QString& suggested, const QString& filters, QString* filter) {
            // The question about replacing is asked once the suffix is
            // added: the name typed may not be the file that is written.
            return QFileDialog::getSaveFileName(parent, kSaveTitle, suggested, filters, filter,
                                                QFileDialog::DontConfirmOverwrite);
          },
          [](QWidget* parent, const QString& message) {
            QMessageBox::warning(parent, kSaveTitle, message);
          },
          [](QWidget* parent, const QString& path) {
            return confirmReplace(parent, path, kSaveTitle);
          }};
}

// The table and the chart are drawn at most this often.
constexpr int kRepaintMs = 100;
constexpr int kLookupPollMs = 100;

// Probers of closed or restarted watches whose last echoes are still under
// way: they end within their time-out, and go then, off the window's way.
class Retired : public QObject {
 public:
  static Retired& instance() {
    // Never destroyed: the probers left at the end go with the process.
    static Retired* self = new Retired;
    return *self;
  }
  void take(std::unique_ptr<net::EchoProber> prober) {
    if (!prober) return;
    prober->stop();
    probers_.push_back(std::move(prober));
    sweep();
  }
  void joinAll() {
    timer_.stop();
    probers_.clear();
  }

 private:
  Retired() {
    timer_.setInterval(200);
    connect(&timer_, &QTimer::timeout, this, &Retired::sweep);
  }
  void sweep() {
    std::erase_if(probers_, [](const auto& p) { return p->idle(); });
    if (probers_.empty())
      timer_.stop();
    else if (!timer_.isActive())
      timer_.start();
  }
  std::vector<std::unique_ptr<net::EchoProber>> probers_;
  QTimer timer_;
};

platform::HWND windowHandleOf(const QObject* o) { return reinterpret_cast<platform::HWND>(o); }

}  // namespace

void finishClosedWatches() { Retired::instance().joinAll(); }

class WatchFrm::Relay : public net::ProbeSender {
 public:
  explicit Relay(const std::unique_ptr<net::EchoProber>& to) : to_(to) {}
  void send(const net::ProbeRequest& r) override {
    if (to_) to_->send(r);
  }

 private:
  const std::unique_ptr<net::EchoProber>& to_;
};

WatchFrm::WatchFrm(platform::Platform layer, const net::WatchClock* clock, QWidget* parent)
    : QWidget(parent, Qt::Window),
      layer_(layer),
      dialogs_(ownSaveDialogs()),
      ownClock_(clock ? nullptr : std::make_unique<SteadyClock>()),
      clock_(clock ? *clock : *ownClock_),
      relay_(std::make_unique<Relay>(prober_)),
      engine_(*relay_, clock_),
      lookups_(layer.lookups, windowHandleOf(this)) {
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
  interval_->setRange(net::WatchEngine::kShortestIntervalS, net::WatchEngine::kLongestIntervalS);
  interval_->setDecimals(1);
  interval_->setSingleStep(0.1);
  interval_->setSuffix(" s");
  interval_->setValue(1.0);
  intervalLabel->setBuddy(interval_);
  pause_ = new QPushButton("Pause", this);
  pause_->setObjectName("WatchPause");
  pause_->setAccessibleName("Pause");
  reset_ = new QPushButton("Reset", this);
  reset_->setObjectName("WatchReset");
  reset_->setAccessibleName("Reset the statistics");
  save_ = new QPushButton("Save Report\u2026", this);
  save_->setObjectName("WatchSave");
  save_->setAccessibleName("Save report");
  copy_ = new QPushButton("Copy", this);
  copy_->setObjectName("WatchCopy");
  copy_->setAccessibleName("Copy the report");
  status_ = new QLabel(this);
  status_->setObjectName("WatchStatus");
  status_->setAccessibleName("Watch status");
  status_->setWordWrap(true);

  model_ = new WatchTableModel(this);
  table_ = new QTableView(this);
  table_->setObjectName("WatchTable");
  table_->setAccessibleName("Hops");
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setSectionResizeMode(WatchTableModel::Host, QHeaderView::Stretch);
  table_->setAlternatingRowColors(true);
  chart_ = new WatchChart(this);

  auto* top = new QHBoxLayout;
  top->addWidget(hostLabel);
  top->addWidget(host_, 1);
  top->addWidget(start_);
  top->addSpacing(12);
  top->addWidget(intervalLabel);
  top->addWidget(interval_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pause_);
  buttons->addWidget(reset_);
  buttons->addStretch(1);
  buttons->addWidget(copy_);
  buttons->addWidget(save_);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(table_);
  split->addWidget(chart_);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(status_);
  layout->addWidget(split, 1);
  layout->addLayout(buttons);
  resize(760, 560);
  // In the order they read, not the order they were made.
  QWidget* const order[] = {host_, start_, interval_, table_, chart_, pause_, reset_, copy_, save_};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  tick_ = new QTimer(this);
  tick_->setSingleShot(true);
  tick_->setTimerType(Qt::PreciseTimer);
  connect(tick_, &QTimer::timeout, this, &WatchFrm::tick);
  repaint_ = new QTimer(this);
  repaint_->setSingleShot(true);
  repaint_->setInterval(kRepaintMs);
  connect(repaint_, &QTimer::timeout, this, &WatchFrm::refresh);
  lookupTimer_ = new QTimer(this);
  lookupTimer_->setInterval(kLookupPollMs);
  connect(lookupTimer_, &QTimer::timeout, this, &WatchFrm::lookupsPoll);

  connect(start_, &QPushButton::clicked, this, &WatchFrm::WatchStartClick);
  connect(host_, &QLineEdit::returnPressed, this, &WatchFrm::WatchStartClick);
  connect(pause_, &QPushButton::clicked, this, &WatchFrm::WatchPauseClick);
  connect(reset_, &QPushButton::clicked, this, &WatchFrm::WatchResetClick);
  connect(save_, &QPushButton::clicked, this, &WatchFrm::WatchSaveClick);
  connect(copy_, &QPushButton::clicked, this, &WatchFrm::WatchCopyClick);
  connect(interval_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    engine_.setInterval(v);
    schedule();
    showStatus();
  });
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            chartRow_ = current.isValid() ? current.row() : -1;
            chartSelected();
          });
  engine_.setInterval(interval_->value());
  chart_->clear();
  status_->setText("Type the name or address of a host, then Start.");
}

WatchFrm::~WatchFrm() { endProbes(); }

void WatchFrm::endProbes() {
  engine_.stop();
  tick_->stop();
  Retired::instance().take(std::move(prober_));
}

void WatchFrm::closeEvent(QCloseEvent* event) {
  endProbes();
  QWidget::closeEvent(event);
}

void WatchFrm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (dirty_) refresh();
}

void WatchFrm::watch(const QString& host) {
  host_->setText(host);
  if (!host.trimmed().isEmpty()) WatchStartClick();
}

void WatchFrm::WatchStartClick() {
  typed_ = host_->text().trimmed();
  if (typed_.isEmpty()) {
    status_->setText("Type the name or address of a host to watch.");
    return;
  }
  endProbes();
  setWindowTitle(typed_ + " - Watch - Netsonde");
  lookups_.resolve(typed_.toStdString());
  resolving_ = true;
  lookupsPoll();
  if (resolving_) {
    status_->setText("Looking up " + typed_ + "\u2026");
    lookupTimer_->start();
  }
}

void WatchFrm::begin(const net::WatchAddress& address) {
  endProbes();
  chartRow_ = -1;
  prober_ =
      std::make_unique<net::EchoProber>(layer_.icmp, address, [this](const net::ProbeAnswer& a) {
        // The answer goes through the window's own lock; the event queue only
        // wakes the window, once for all the answers that wait. The prober
        // stops (and waits out this call) before the window goes.
        std::lock_guard lock(inboxMutex_);
        inbox_.push_back(a);
        if (inboxWoken_) return;
        inboxWoken_ = true;
        // By name: the event then carries nothing this thread wrote.
        QMetaObject::invokeMethod(this, "takeAnswers", Qt::QueuedConnection);
      });
  engine_.start(address);
  startedWall_ = std::chrono::system_clock::now();
  if (pause_->text() == "Resume") engine_.pause();
  showStatus();
  tick();
}

void WatchFrm::schedule() {
  if (!engine_.started()) return;
  const net::WatchTime wake = engine_.nextWake();
  if (wake == net::WatchTime::max()) {
    tick_->stop();
    return;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - clock_.now()).count();
  tick_->start(static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left, 60000))));
}

void WatchFrm::tick() {
  const int64_t rounds = engine_.rounds();
  engine_.poll();
  if (engine_.rounds() != rounds) showStatus();
  markDirty();
  schedule();
}

void WatchFrm::takeAnswers() {
  std::vector<net::ProbeAnswer> answers;
  {
    std::lock_guard lock(inboxMutex_);
    answers.swap(inbox_);
    inboxWoken_ = false;
  }
  for (const net::ProbeAnswer& a : answers) answered(a);
}

void WatchFrm::answered(const net::ProbeAnswer& answer) {
  engine_.deliver(answer);
  if (!answer.from.empty()) {
    lookups_.wantName(answer.from);
    if (lookups_.pending() && !lookupTimer_->isActive()) lookupTimer_->start();
  }
  markDirty();
}

void WatchFrm::lookupsPoll() {
  if (lookups_.poll()) markDirty();
  if (resolving_) {
    if (const auto r = lookups_.takeResolved()) {
      resolving_ = false;
      if (r->found)
        begin(r->address);
      else
        status_->setText("No address found for " + typed_ + ".");
    }
  }
  if (!lookups_.pending() && !resolving_) lookupTimer_->stop();
}

void WatchFrm::markDirty() {
  dirty_ = true;
  if (!repaint_->isActive()) repaint_->start();
}

void WatchFrm::refresh() {
  // A hidden window is drawn when it shows again.
  if (!isVisible()) return;
  dirty_ = false;
  ++refreshes_;
  const bool known = engine_.destinationHop() > 0;
  model_->setRows(
      net::reportRows(engine_, [this](const net::WatchAddress& a) { return lookups_.nameOf(a); }),
      engine_.lossKinds(), known);
  if (chartRow_ >= 0 && chartRow_ < model_->rowCount() && !table_->currentIndex().isValid())
    table_->selectRow(chartRow_);
  chartSelected();
  showStatus();
}

void WatchFrm::chartSelected() {
  const int rows = engine_.rowCount();
  if (rows == 0) {
    chart_->clear();
    return;
  }
  const int row = chartRow_ >= 0 && chartRow_ < rows ? chartRow_ : rows - 1;
  const auto& r = model_->rows();
  QString subject = "Hop " + QString::number(row + 1);
  if (static_cast<size_t>(row) < r.size())
    subject += " (" + QString::fromStdString(net::hostColumn(r[static_cast<size_t>(row)])) + ")";
  chart_->setSamples(engine_.hop(row + 1).samples(), engine_.secondsSinceStart(), startedWall_,
                     subject);
}

void WatchFrm::showStatus() {
  if (resolving_ || !engine_.running()) return;
  QString t = "Watching " + QString::fromStdString(engine_.target().text());
  if (engine_.paused()) t += " (paused)";
  t += ": " + QString::number(engine_.rounds()) + " rounds";
  if (engine_.destinationHop() > 0) t += ", " + QString::number(engine_.destinationHop()) + " hops";
  t += ".";
  if (prober_ && prober_->failedOpens() > 0)
    t += " The echo service cannot be opened here for this address's family: no probe leaves.";
  if (engine_.intervalRaised())
    t += " Interval raised to " + QString::number(engine_.effectiveIntervalS(), 'f', 2) +
         " s: the ICMP helper sends at most 100 probes a second.";
  if (status_->text() != t) status_->setText(t);
}

void WatchFrm::WatchPauseClick() {
  if (engine_.paused() || pause_->text() == "Resume") {
    engine_.resume();
    pause_->setText("Pause");
    pause_->setAccessibleName("Pause");
  } else {
    engine_.pause();
    pause_->setText("Resume");
    pause_->setAccessibleName("Resume");
  }
  schedule();
  showStatus();
}

void WatchFrm::WatchResetClick() {
  if (!engine_.started()) return;
  engine_.reset();
  startedWall_ = std::chrono::system_clock::now();
  chartRow_ = -1;
  table_->clearSelection();
  markDirty();
  schedule();
}

net::WatchReport WatchFrm::report() const {
  net::WatchReport r;
  r.target = typed_.toStdString();
  r.address = engine_.target().text();
  r.start = net::isoLocalTime(startedWall_);
  r.end = net::isoLocalTime(std::chrono::system_clock::now());
  r.intervalS = engine_.effectiveIntervalS();
  r.rounds = engine_.rounds();
  r.rows =
      net::reportRows(engine_, [this](const net::WatchAddress& a) { return lookups_.nameOf(a); });
  return r;
}

bool WatchFrm::saveReport(const QString& fileName, QString* error) const {
  const std::string text = net::formatReport(report(), net::reportFormatOf(fileName.toStdString()));
  const QString failed =
      replaceFileContent(fileName, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  if (error) *error = failed;
  return failed.isEmpty();
}

void WatchFrm::WatchSaveClick() {
  const QString text = "Text report (*.txt)", csv = "CSV (*.csv)", json = "JSON (*.json)";
  QString filter = text;
  QString name = dialogs_.chooseFile(this, "watch-" + typed_ + ".txt",
                                     text + ";;" + csv + ";;" + json, &filter);
  if (name.isEmpty()) return;
  if (QFileInfo(name).suffix().isEmpty())
    name += filter == csv ? ".csv" : filter == json ? ".json" : ".txt";
  if (!replaceAgreed(this, name, dialogs_.confirmReplace)) return;
  QString error;
  if (!saveReport(name, &error))
    dialogs_.reportFailure(this, "The report could not be written to " + name + ":\n" + error);
}

void WatchFrm::WatchCopyClick() {
  QGuiApplication::clipboard()->setText(QString::fromStdString(net::reportText(report())));
}

void WatchFrm::pollNow() {
  takeAnswers();
  tick();
  lookupsPoll();
}

void WatchFrm::catchUp() {
  pollNow();
  refresh();
}

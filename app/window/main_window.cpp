#include "app/window/main_window.h"

#include <unistd.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/look/accessible_names.h"
#include "app/look/design_font.h"
#include "app/look/pictures.h"
#include "app/look/screen_fit.h"
#include "app/look/theme.h"
#include "app/look/twips.h"
#include "app/watch/watch_launcher.h"
#include "app/widgets/option_button.h"
#include "app/widgets/output_box.h"
#include "app/window/about_frm.h"
#include "app/window/page.h"
#include "app/window/page_table.h"
#include "app/window/time_limit_clock.h"
#include "net/blanks.h"
#include "net/error_texts.h"
#include "net/host_resolution.h"
#include "net/runs/pre_run_checks.h"

namespace {

// Outer design size, and what a fixed single border with a caption takes
// of it; the rest is the client area that the tab control covers.
constexpr int kDesignWidth = 6420;
constexpr int kDesignHeight = 5985;
constexpr int kFrameWidth = 90;
constexpr int kFrameHeight = 390;

// The page the window opens on, and the one that holds Timer1.
constexpr const char* kOpeningPage = "Info";
constexpr const char* kTimerPage = "Ping";

// How long the note on a refused Go stays; long enough to read it.
constexpr int kRefusalShownMs = 4000;

// A page's caption as a part of a file name: "Name Lookup" -> "name-lookup".
QString fileTopic(const char* caption) {
  return QString::fromLatin1(caption).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

void exitNow(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace

Mainfrm::Mainfrm(platform::Platform& platform, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      platform_(platform),
      exit_(exitNow) {
  Q_INIT_RESOURCE(netsonde);
  setObjectName("Mainfrm");
  setFont(designFont(dpi()));
  setWindowTitle("Netsonde");
  setWindowIcon(programIcon());
  // The form itself is white on white; it never shows, the tab control
  // covers it. Its colours must not reach the controls.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("SSTab1");
  tabs_->setUsesScrollButtons(false);
  followApplicationPalette(tabs_);
  for (const PageEntry& entry : windowPages()) {
    Page* p = entry.make(*this);
    pages_.push_back(p);
    tabs_->addTab(p, QString::fromLatin1(entry.caption));
    if (QPushButton* b = p->defaultButton()) {
      // An auto-default button outside a dialog stops being the default
      // when it loses the focus; the page's default button must stay one.
      b->setAutoDefault(false);
      b->setDefault(true);
    }
    watchGoButton(p);
    for (OutputBox* box : p->findChildren<OutputBox*>())
      box->setSaveTopic(fileTopic(entry.caption));
  }
  stack_ = tabs_->findChild<QStackedWidget*>();
  if (stack_) stack_->installEventFilter(this);

  timer1_ = new QTimer(page(kTimerPage));
  timer1_->setObjectName("Timer1");
  timer1_->setSingleShot(false);
  // A coarse timer may fire 5% early; a 30-second limit is 30 seconds.
  timer1_->setTimerType(Qt::PreciseTimer);
  connect(timer1_, &QTimer::timeout, this, &Mainfrm::Timer1Timer);

  groupOptions();
  nameFieldsForScreenReaders(this);

  platform_.lookups.setPostNotifier([this, ui = QThread::currentThread()] {
    // Wakes the UI thread if it sleeps in a wait; the call itself does nothing.
    // A post made on the UI thread finds it awake, and every wait peeks before
    // it sleeps: a scan's two thousand lookups, answered as they are asked,
    // need no wake each.
    if (QThread::currentThread() == ui) return;
    QMetaObject::invokeMethod(
        this, [] {}, Qt::QueuedConnection);
  });

  // The program ends when its last window has closed. Quitting the event
  // loop cannot end it while a run pumps events inside its handler, which
  // would go on unseen for as long as its waits last; so it ends here.
  connect(qApp, &QGuiApplication::lastWindowClosed, this, [this] {
    if (running_ && QGuiApplication::quitOnLastWindowClosed()) exit_(0);
  });

  // The window's Load event.
  Init();
  for (Page* p : pages_) p->loaded();
}

Mainfrm::~Mainfrm() {
  if (running_) QGuiApplication::restoreOverrideCursor();
  platform_.lookups.setPostNotifier({});
  delete about_.data();
}

double Mainfrm::dpi() const {
  const QScreen* s = screenOf(this);
  return s ? s->logicalDotsPerInch() : 96.0;
}

Page* Mainfrm::page(const char* caption) const {
  const auto entries = windowPages();
  for (size_t i = 0; i < entries.size(); ++i)
    if (std::strcmp(entries[i].caption, caption) == 0) return pages_[i];
  return nullptr;
}

QString Mainfrm::captionOf(const Page* p) const {
  const auto entries = windowPages();
  for (size_t i = 0; i < entries.size(); ++i)
    if (pages_[i] == p) return QString::fromLatin1(entries[i].caption);
  return {};
}

QString Mainfrm::runPageCaption() const { return running_ ? captionOf(runPage_) : QString(); }

void Mainfrm::watchGoButton(Page* p) {
  QPushButton* go = p->goButton();
  if (!go) return;
  // The page's handler runs between the two: it was connected first.
  connect(go, &QPushButton::pressed, this, [this, p] {
    pressedPage_ = p;
    refused_ = false;
  });
  connect(go, &QPushButton::clicked, this, [this, go] {
    pressedPage_ = nullptr;
    if (!refused_) return;
    refused_ = false;
    tellRefusal(go);
  });
}

void Mainfrm::tellRefusal(QPushButton* go) const {
  const QString page = runPageCaption();
  const QString text = page.isEmpty()
                           ? QStringLiteral("A run is under way.")
                           : QStringLiteral("A run is under way on the %1 page.").arg(page);
  // Where the button's own tooltip would show, below the pointer on it.
  QToolTip::showText(go->mapToGlobal(go->rect().center()), text, go, QRect(), kRefusalShownMs);
}

void Mainfrm::Init() {
  const double d = dpi();
  setFixedSize(twipsToPx(kDesignWidth - kFrameWidth, d),
               twipsToPx(kDesignHeight - kFrameHeight, d));
  // A fifth of the screen's height and width from its top-left corner,
  // unless part of the window would lie off the screen from there.
  if (const QScreen* s = screenOf(this)) {
    const QRect g = s->geometry();
    moveOnScreen(this,
                 QPoint(g.x() + static_cast<int>(std::lround(g.width() / 5.0)),
                        g.y() + static_cast<int>(std::lround(g.height() / 5.0))),
                 QSize(twipsToPx(kDesignWidth, d), twipsToPx(kDesignHeight, d)));
  }
  // The tab control fills the client area.
  tabs_->setGeometry(0, 0, width(), height());
  tabs_->setCurrentWidget(page(kOpeningPage));
  placeControls();
  state_.CrLf = "\r\n";
  state_.ScanStop = 0;
  for (Page* p : pages_) p->resetChoices(d);
  // The name stays blank when the sockets do not start.
  std::string nameBuffer(64, ' ');
  state_.LocalHostName = nameBuffer;
  state_.RequestedVersion = 257;
  state_.StartupResult =
      platform_.sockets.WSAStartup(static_cast<uint16_t>(state_.RequestedVersion), &state_.WsaData);
  if (state_.StartupResult == 0) {
    state_.LastResult = platform_.sockets.gethostname(nameBuffer.data(), 64);
    state_.LocalHostName = net::trimBlanks(nameBuffer.substr(0, nameBuffer.find('\0')));
    // Each page refits its labels itself, when it shows.
    const QString host = QString::fromLocal8Bit(state_.LocalHostName.c_str());
    for (Page* p : pages_) p->showLocalHost(host);
  }
}

void Mainfrm::placeControls() {
  if (!stack_) return;
  const QPoint offset = stack_->geometry().topLeft() + stack_->contentsRect().topLeft();
  const double d = dpi();
  // Showing the window sends the page area a move and a resize; where
  // neither changed where the pages begin, every control is in place.
  if (placed_ && offset == placedOffset_ && d == placedDpi_) return;
  placed_ = true;
  placedOffset_ = offset;
  placedDpi_ = d;
  for (Page* p : pages_) p->placeControls(offset, d);
}

void Mainfrm::groupOptions() {
  options_ = new QButtonGroup(this);
  options_->setExclusive(true);
  for (Page* p : pages_) p->joinOptions(*options_);
  connect(options_, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool checked) {
    if (checked) OptionButton::keepOneTabStopPerPage(*options_);
  });
  OptionButton::keepOneTabStopPerPage(*options_);
}

bool Mainfrm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == stack_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    placeControls();
  }
  return QWidget::eventFilter(watched, event);
}

void Mainfrm::keyPressEvent(QKeyEvent* event) {
  // Only what the focused control left over arrives here: a button, and
  // any control that takes Enter itself, has used it already.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    const auto* shown = qobject_cast<const Page*>(tabs_->currentWidget());
    if (QPushButton* go = shown ? shown->defaultButton() : nullptr) {
      go->click();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void Mainfrm::closeEvent(QCloseEvent* event) {
  if (watches_.openCount() > 0) {
    switch (watches_.askOnClose(this)) {
      case WatchesOnClose::Cancel:
        event->ignore();
        return;
      case WatchesOnClose::Keep:
        // The window may come back from a watch, its layer still in use.
        event->accept();
        return;
      case WatchesOnClose::Close:
        watches_.closeAll();
        break;
    }
  }
  state_.LastResult = platform_.sockets.WSACleanup();
  event->accept();
}

void Mainfrm::AllExit() {
  state_.LastResult = platform_.sockets.WSACleanup();
  exit_(0);
}

void Mainfrm::Timer1Timer() {
  state_.WaitFlag = -1;
  timer1_->setInterval(0);
  timer1_->stop();
}

void Mainfrm::armTimeLimit(int intervalMs) {
  timer1_->setInterval(intervalMs);
  timer1_->start();
  if (timeLimitClock_) timeLimitClock_->arm(intervalMs, [this] { Timer1Timer(); });
}

void Mainfrm::disarmTimeLimit() {
  timer1_->setInterval(0);
  timer1_->stop();
  if (timeLimitClock_) timeLimitClock_->disarm();
}

void Mainfrm::waitForEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void Mainfrm::processPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool Mainfrm::beginRun() {
  Page* asking = pressedPage_ ? pressedPage_ : qobject_cast<Page*>(tabs_->currentWidget());
  pressedPage_ = nullptr;
  if (running_) {
    refused_ = true;
    return false;
  }
  running_ = true;
  runPage_ = asking;
  // Busy, but still answering: the window takes clicks while the run waits.
  QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
  return true;
}

void Mainfrm::endRun() {
  if (!running_) return;
  running_ = false;
  runPage_ = nullptr;
  QGuiApplication::restoreOverrideCursor();
}

std::string Mainfrm::GetMyAddr(const std::string& hostName) {
  return net::GetMyAddr(platform_, hostName);
}
std::string Mainfrm::GetMyIPAddr(const uint32_t& addr) { return net::GetMyIPAddr(addr); }
std::string Mainfrm::GetPeerName(const net::PeerQuery& query) {
  return net::resolvePeer(state_, platform_, *this, query);
}
std::string Mainfrm::parse_err(const int32_t& err) const {
  return std::string(net::errorText(err));
}

void Mainfrm::showAbout() {
  if (!about_) about_ = new AboutFrm();
  about_->place();
  about_->show();
  about_->raise();
  about_->activateWindow();
}

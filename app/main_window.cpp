#include "app/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "app/about_frm.h"
#include "app/design_font.h"
#include "app/finger_page.h"
#include "app/info_page.h"
#include "app/lookup_page.h"
#include "app/ping_page.h"
#include "app/services_page.h"
#include "app/trace_page.h"
#include "app/resources/icon.xpm"
#include "app/resources/picture.xpm"
#include "app/twips.h"
#include "app/output_box.h"
#include "app/screen_fit.h"
#include "app/theme.h"
#include "app/accessible_names.h"
#include "app/grid_copy.h"
#include "net/blanks.h"
#include "net/error_texts.h"
#include "net/host_resolution.h"

namespace {

// Outer design size, and what a fixed single border with a caption takes
// of it; the rest is the client area that the tab control covers.
constexpr int kDesignWidth = 6420;
constexpr int kDesignHeight = 5985;
constexpr int kFrameWidth = 90;
constexpr int kFrameHeight = 390;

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
  setWindowIcon(Mainfrm::programIcon());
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
  services_ = new ServicesPage(*this);
  info_ = new InfoPage(*this);
  finger_ = new FingerPage(*this);
  lookup_ = new LookupPage(*this);
  ping_ = new PingPage(*this);
  trace_ = new TracePage(*this);
  tabs_->addTab(services_, "Services");
  tabs_->addTab(info_, "Info");
  tabs_->addTab(finger_, "Finger");
  tabs_->addTab(lookup_, "Name Lookup");
  tabs_->addTab(ping_, "Ping");
  tabs_->addTab(trace_, "Trace");
  stack_ = tabs_->findChild<QStackedWidget*>();
  if (stack_) stack_->installEventFilter(this);

  timer1_ = new QTimer(ping_);
  timer1_->setObjectName("Timer1");
  timer1_->setSingleShot(false);
  // A coarse timer may fire 5% early; a 30-second limit is 30 seconds.
  timer1_->setTimerType(Qt::PreciseTimer);
  connect(timer1_, &QTimer::timeout, this, &Mainfrm::Timer1Timer);

  groupOptions();
  nameFieldsForScreenReaders(this);
  enableGridCopy(services_->control<QTableWidget>("Grid1"));
  auto* goTrace = trace_->control<QPushButton>("GoTrace");
  // An auto-default button outside a dialog stops being the default when
  // it loses the focus; the window's default button must stay one.
  goTrace->setAutoDefault(false);
  goTrace->setDefault(true);

  platform_.lookups.setPostNotifier([this] {
    // Wakes the UI thread if it sleeps in a wait; the call itself does nothing.
    QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection);
  });

  // The program ends when its last window has closed. Quitting the event
  // loop cannot end it while a run pumps events inside its handler, which
  // would go on unseen for as long as its waits last; so it ends here.
  connect(qApp, &QGuiApplication::lastWindowClosed, this, [this] {
    if (running_ && QGuiApplication::quitOnLastWindowClosed()) exit_(0);
  });

  // The window's Load event.
  Init();
  Go_Info();
}

Mainfrm::~Mainfrm() {
  platform_.lookups.setPostNotifier({});
  delete about_.data();
}

double Mainfrm::dpi() const {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s ? s->logicalDotsPerInch() : 96.0;
}

void Mainfrm::Init() {
  const double d = dpi();
  setFixedSize(twipsToPx(kDesignWidth - kFrameWidth, d), twipsToPx(kDesignHeight - kFrameHeight, d));
  // A fifth of the screen's height and width from its top-left corner,
  // unless part of the window would lie off the screen from there.
  if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
    const QRect g = s->geometry();
    moveOnScreen(this,
                 QPoint(g.x() + static_cast<int>(std::lround(g.width() / 5.0)),
                        g.y() + static_cast<int>(std::lround(g.height() / 5.0))),
                 QSize(twipsToPx(kDesignWidth, d), twipsToPx(kDesignHeight, d)));
  }
  // 2. The tab control fills the client area and opens on "Info".
  tabs_->setGeometry(0, 0, width(), height());
  tabs_->setCurrentIndex(1);
  placeControls();
  // 3, 4.
  state_.CrLf = "\r\n";
  state_.ScanStop = 0;
  // 5, 6, 8. The widths are worked out in twips, from the grid's design
  // width, so that they do not pick up the pixel rounding of its size.
  auto* grid = services_->control<QTableWidget>("Grid1");
  const auto widths = grid1ColumnTwips(services_->design("Grid1")->w);
  const char* headings[4] = {"Port", "Service", "Protocol", "Alias"};
  for (int c = 0; c < 4; ++c) {
    grid->setColumnWidth(c, twipsToPx(widths[c], d));
    auto* item = new QTableWidgetItem(QString::fromLatin1(headings[c]));
    item->setTextAlignment(Qt::AlignCenter);
    // Row 0 is the grid's fixed heading row: drawn like a header, never selected.
    item->setFlags(Qt::ItemIsEnabled);
    grid->setItem(0, c, item);
  }
  drawHeadingRowLikeHeader(grid);
  // 7.
  services_->control<QRadioButton>("OpProto(2)")->setChecked(true);
  // 9, 10.
  std::string nameBuffer(64, ' ');
  state_.LocalHostName = nameBuffer;
  state_.RequestedVersion = 257;
  state_.StartupResult = platform_.sockets.WSAStartup(
      static_cast<uint16_t>(state_.RequestedVersion), &state_.WsaData);
  // 11.
  if (state_.StartupResult == 0) {
    state_.LastResult = platform_.sockets.gethostname(nameBuffer.data(), 64);
    state_.LocalHostName = net::trimBlanks(nameBuffer.substr(0, nameBuffer.find('\0')));
    // Each page refits its labels itself, when it shows.
    const QString host = QString::fromLocal8Bit(state_.LocalHostName.c_str());
    services_->control<QLabel>("Label9")->setText("Host Name: " + host);
    lookup_->control<QLabel>("MeName")->setText(host);
    ping_->control<QLabel>("HstName")->setText("Host Name: " + host);
  }
  // 12.
  trace_->control<QCheckBox>("Check1")->setChecked(false);
}

void Mainfrm::placeControls() {
  if (!stack_) return;
  const QPoint offset = stack_->geometry().topLeft() + stack_->contentsRect().topLeft();
  const double d = dpi();
  for (Page* p : {static_cast<Page*>(services_), static_cast<Page*>(info_), static_cast<Page*>(finger_),
                  static_cast<Page*>(lookup_), static_cast<Page*>(ping_), static_cast<Page*>(trace_)})
    p->placeControls(offset, d);
}

void Mainfrm::groupOptions() {
  options_ = new QButtonGroup(this);
  options_->setExclusive(true);
  for (const char* name : {"OpProto(0)", "OpProto(1)", "OpProto(2)"})
    options_->addButton(services_->control<QRadioButton>(name));
  auto* verbose = finger_->control<QRadioButton>("verbose");
  options_->addButton(verbose);
  verbose->installEventFilter(this);
}

bool Mainfrm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == stack_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    placeControls();
  } else if (event->type() == QEvent::MouseButtonDblClick &&
             watched == finger_->control<QRadioButton>("verbose")) {
    // The first click of a double-click has selected it; the double-click
    // inverts it. An exclusive group refuses to clear its checked button.
    auto* verbose = static_cast<QRadioButton*>(watched);
    // The second press of the pair has pressed the button down; its release
    // must not click it again.
    verbose->setDown(false);
    if (verbose->isChecked()) {
      options_->setExclusive(false);
      verbose->setChecked(false);
      options_->setExclusive(true);
    } else {
      verbose->setChecked(true);  // the group clears the other three
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void Mainfrm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    trace_->control<QPushButton>("GoTrace")->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void Mainfrm::closeEvent(QCloseEvent* event) {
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

void Mainfrm::armTimer1(int intervalMs) {
  timer1_->setInterval(intervalMs);
  timer1_->start();
}

void Mainfrm::disarmTimer1() {
  timer1_->setInterval(0);
  timer1_->stop();
}

void Mainfrm::waitForEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void Mainfrm::processPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void Mainfrm::setProgressText(const std::string& text) {
  ping_->control<OutputBox>("Progress")->setText(QString::fromLocal8Bit(text.c_str()));
}

bool Mainfrm::beginRun() {
  if (running_) return false;
  running_ = true;
  return true;
}

void Mainfrm::endRun() { running_ = false; }

void Mainfrm::FillGrid(int32_t serv, const std::string& sname, const std::string& pname,
                       const std::string& aname) {
  services_->FillGrid(serv, sname, pname, aname);
}

std::string Mainfrm::GetMyAddr(const std::string& hostName) { return net::GetMyAddr(platform_, hostName); }
std::string Mainfrm::GetMyIPAddr(const uint32_t& addr) { return net::GetMyIPAddr(addr); }
void Mainfrm::GetPeerName() { net::GetPeerName(state_, platform_, *this); }
void Mainfrm::getservices() { services_->getservices(); }
void Mainfrm::Go_Info() { info_->Go_Info(); }
void Mainfrm::gotest() { trace_->gotest(); }
std::string Mainfrm::parse_err(const int32_t& err) const { return std::string(net::errorText(err)); }

void Mainfrm::showAbout() {
  if (!about_) about_ = new AboutFrm();
  about_->place();
  about_->show();
  about_->raise();
  about_->activateWindow();
}

// Both pictures are built in: reading an image file would first load every
// image format plug-in installed, which costs more than the whole page.
QIcon Mainfrm::programIcon() { return QIcon(QPixmap(netsonde_icon_xpm)); }

void Mainfrm::decoratePicture(QLabel* picture) {
  picture->setPixmap(QPixmap(netsonde_picture_xpm));
}

void Mainfrm::decorateSignature(QLabel* title) {
  QFont f("Signature");
  f.setPointSizeF(15.75);
  title->setFont(f);
  QPalette pal = title->palette();
  pal.setColor(QPalette::WindowText, Qt::red);
  title->setPalette(pal);
}

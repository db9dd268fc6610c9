// The main window: the tab control with its pages, start-up and exit, and
// the state that the pages share.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/watch/watch_launcher.h"
#include "app/window/page_host.h"
#include "net/host_resolution.h"
#include "net/main_state.h"
#include "net/wait_services.h"
#include "platform/platform.h"

class QTabWidget;
class QTimer;
class TimeLimitClock;
class QButtonGroup;
class QPushButton;
class AboutFrm;
class Page;

class Mainfrm : public QWidget, public PageHost, public net::WaitServices {
  Q_OBJECT

 public:
  explicit Mainfrm(platform::Platform& platform, QWidget* parent = nullptr);
  ~Mainfrm() override;

  // PageHost
  MainState& state() override { return state_; }
  platform::Platform& platform() override { return platform_; }
  net::WaitServices& waits() override { return *this; }
  bool beginRun() override;
  void endRun() override;
  std::string parse_err(const int32_t& err) const override;
  void openWatch(const QString& host) override { watches_.open(host); }
  // The command line's watch, with its protocol, port and interval; nullptr
  // before setWatchLayer().
  WatchFrm* openWatch(const WatchRequest& request) { return watches_.open(request); }
  void showAbout() override;
  void AllExit() override;

  // Only tests ask; the window itself reads running_.
  bool runUnderway() const { return running_; }
  // The caption of the page whose run is under way; empty while none is.
  QString runPageCaption() const;

  // The window's methods.
  std::string GetMyAddr(const std::string& hostName);
  std::string GetMyIPAddr(const uint32_t& addr);
  // Resolves state().HostText as the pages' runs do; gives the lookup's
  // own message, empty when it has none.
  std::string GetPeerName(const net::PeerQuery& query = {});
  void Init();

  // The layer watch windows probe through; until it is set, none opens.
  void setWatchLayer(const platform::Platform& layer) { watches_.setLayer(layer); }
  WatchLauncher& watchLauncher() { return watches_; }

  // How the program ends; tests replace it.
  void setExitFunction(std::function<void(int)> fn) { exit_ = std::move(fn); }
  // Timer1 then runs out when `clock` says so, not after real time; the
  // timer itself is armed and stopped as ever. Null: real time again.
  // Only tests call it, to reach a limit without waiting for it.
  void useTimeLimitClock(TimeLimitClock* clock) { timeLimitClock_ = clock; }

  // net::WaitServices: the time limit is Timer1.
  platform::HWND windowHandle() const override { return kWindowHandle; }
  void armTimeLimit(int intervalMs) override;
  void disarmTimeLimit() override;
  void waitForEvents() override;
  void processPendingEvents() override;

  static constexpr platform::HWND kWindowHandle = 0x1001;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Timer1Timer();
  void groupOptions();
  void placeControls();
  double dpi() const;
  Page* page(const char* caption) const;
  QString captionOf(const Page* p) const;
  void watchGoButton(Page* p);
  void tellRefusal(QPushButton* go) const;

  platform::Platform platform_;
  MainState state_;
  std::function<void(int)> exit_;
  bool running_ = false;
  // Which page's Go was pressed last, and whether the run it asked for was
  // refused: the window learns of both around the page's own handler.
  Page* pressedPage_ = nullptr;
  Page* runPage_ = nullptr;
  bool refused_ = false;

  QTabWidget* tabs_ = nullptr;
  QWidget* stack_ = nullptr;
  // Where placeControls() last put the pages' controls.
  bool placed_ = false;
  QPoint placedOffset_;
  double placedDpi_ = 0;
  std::vector<Page*> pages_;
  QTimer* timer1_ = nullptr;
  TimeLimitClock* timeLimitClock_ = nullptr;
  QButtonGroup* options_ = nullptr;
  QPointer<AboutFrm> about_;
  WatchLauncher watches_{this};
};

// The main window: the tab control with its six pages, start-up and exit,
// and the state that the pages share.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "app/main_state.h"
#include "net/window_services.h"
#include "platform/platform.h"

class QLabel;
class QTabWidget;
class QTimer;
class QButtonGroup;
class AboutFrm;
class ServicesPage;
class InfoPage;
class FingerPage;
class LookupPage;
class PingPage;
class TracePage;

class Mainfrm : public QWidget, public net::WindowServices {
  Q_OBJECT

 public:
  explicit Mainfrm(platform::Platform& platform, QWidget* parent = nullptr);
  ~Mainfrm() override;

  MainState& state() { return state_; }
  platform::Platform& platform() { return platform_; }

  // The window's methods.
  void AllExit();
  void FillGrid(int32_t serv, const std::string& sname, const std::string& pname,
                const std::string& aname);
  std::string GetMyAddr(const std::string& hostName);
  std::string GetMyIPAddr(const uint32_t& addr);
  void GetPeerName();
  void getservices();
  void Go_Info();
  void gotest();
  void Init();
  std::string parse_err(const int32_t& err) const;

  void showAbout();

  // A run (ping, trace, finger, scan) holds the shared sockets, sets and
  // counters; a second one is refused while it lasts.
  bool beginRun();
  void endRun();
  bool runUnderway() const { return running_; }

  // How the program ends; tests replace it.
  void setExitFunction(std::function<void(int)> fn) { exit_ = std::move(fn); }

  // net::WindowServices
  platform::HWND windowHandle() const override { return kWindowHandle; }
  void armTimer1(int intervalMs) override;
  void disarmTimer1() override;
  void waitForEvents() override;
  void processPendingEvents() override;
  void setProgressText(const std::string& text) override;

  // Pictures and the red title are drawn the same on both windows.
  static QIcon programIcon();
  static void decoratePicture(QLabel* picture);
  static void decorateSignature(QLabel* title);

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

  platform::Platform platform_;
  MainState state_;
  std::function<void(int)> exit_;
  bool running_ = false;

  QTabWidget* tabs_ = nullptr;
  QWidget* stack_ = nullptr;
  ServicesPage* services_ = nullptr;
  InfoPage* info_ = nullptr;
  FingerPage* finger_ = nullptr;
  LookupPage* lookup_ = nullptr;
  PingPage* ping_ = nullptr;
  TracePage* trace_ = nullptr;
  QTimer* timer1_ = nullptr;
  QButtonGroup* options_ = nullptr;
  QPointer<AboutFrm> about_;
};

/*
 * Runs pings from a tab page. Go claims the window's single run, resolves the typed host, and then
 * pings through the echo service or a raw socket, as the check box says. One button serves as both
 * Clear and Stop: its caption tells pressClearStop which it is, and PingStop in the shared state
 * carries the request to stop.
 */
#include "app/pages/ping_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/widgets/output_box.h"
#include "app/window/page_host.h"
#include "app/window/run_scope.h"
#include "net/runs/ping_run.h"

namespace {

using K = ControlKind;
constexpr ControlDesign kControls[] = {
    {"HstName", K::Label, "Host Name:", 240, 960, 0, 0},
    {"Label15", K::Label, "Ping Host: ", 240, 1320, 0, 0},
    {"Check2", K::Check, "MS Comp", 4440, 1440, 1215, 495},
    {"PingHost", K::LineEdit, "", 240, 1560, 3615, 285},
    {"PPing", K::Label, "Progress: ", 240, 2040, 0, 0},
    {"Progress", K::OutputBox, "", 240, 2280, 5775, 2295},
    {"Go_Ping", K::Button, "Go", 3240, 4920, 615, 375},
    {"CancelPing", K::Button, "Clear", 3960, 4920, 975, 375},
    {"ExitPing", K::Button, "Exit", 5160, 4920, 855, 375},
    {"WatchPing", K::Button, "Watch", 240, 4920, 855, 375},
};

}  // namespace

PingPage::PingPage(PageHost& host, QWidget* parent)
    : ProbePage(host, kControls, "Progress", parent),
      hostName_(control<QLabel>("HstName")),
      service_(control<QCheckBox>("Check2")),
      pingHost_(control<QLineEdit>("PingHost")),
      cancel_(control<QPushButton>("CancelPing")) {
  connect(control<QPushButton>("Go_Ping"), &QPushButton::clicked, this, &PingPage::GoPingClick);
  connect(cancel_, &QPushButton::clicked, this, &PingPage::CancelPingClick);
  connectExit(control<QPushButton>("ExitPing"));
  // Watch claims no run here; it only passes the trimmed host text on.
  connect(control<QPushButton>("WatchPing"), &QPushButton::clicked, this,
          [this] { host_.openWatch(pingHost_->text().trimmed()); });
}

void PingPage::showLocalHost(const QString& name) { hostName_->setText("Host Name: " + name); }

void PingPage::GoPingClick() {
  RunScope run(host_);
  if (!run.owned()) return;
  runPing();
}

void PingPage::runPing() {
  MainState& s = host_.state();
  // A press of the Clear/Stop button raises this flag even when idle, so a leftover value would
  // otherwise count against the new run.
  s.PingStop = 0;
  // The caption changes before the host is resolved, so that a click during that wait means Stop
  // and does not empty the page.
  cancel_->setText("Stop");
  if (!resolveTypedHost(pingHost_, {"InitError" + s.CrLf, "NoData" + s.CrLf, "NotConnected"}))
    return;

  net::ProbeContext run = runContext();
  if (service_->isChecked())
    net::PingEchoService(run);
  else if (net::PingRawSocket(run))
    cancel_->setText("Clear");
}

void PingPage::CancelPingClick() {
  // The lambda runs only when the button reads "Clear"; a press on "Stop" leaves the progress text
  // and the typed host in place.
  pressClearStop(cancel_, host_.state().PingStop, [this] {
    box_->setText(QString());
    pingHost_->clear();
  });
}

/*
 * Runs the Trace page. Go takes the run scope, resolves the typed host and then traces either
 * through the echo service or over a raw socket, depending on the check box; the trace itself
 * writes to the box through the probe context. TraceStop in the shared state is cleared for each
 * run and handed to the Clear button's handler.
 */
#include "app/pages/trace_page.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/widgets/output_box.h"
#include "app/window/page_host.h"
#include "app/window/run_scope.h"
#include "net/runs/trace_run.h"

namespace {

using K = ControlKind;
// The constructor looks the controls up by these names, so a name changed here must change there
// too.
constexpr ControlDesign kControls[] = {
    {"Label21", K::Label, "Trace Host: ", 360, 960, 0, 0},
    {"Check1", K::Check, "MS Comp", 4920, 1080, 1215, 495},
    {"TraceCmd", K::LineEdit, "", 360, 1200, 3615, 285},
    {"Label20", K::Label, "Trace view:", 360, 1560, 0, 0},
    {"TraceText", K::OutputBox, "", 360, 1800, 5775, 2775},
    {"GoTrace", K::Button, "Go", 3360, 4920, 615, 375},
    {"ClrTrace", K::Button, "Clear", 4080, 4920, 975, 375},
    {"TraceExit", K::Button, "Exit", 5280, 4920, 855, 375},
    {"WatchTrace", K::Button, "Watch", 360, 4920, 855, 375},
};

}  // namespace

TracePage::TracePage(PageHost& host, QWidget* parent)
    : ProbePage(host, kControls, "TraceText", parent),
      service_(control<QCheckBox>("Check1")),
      traceHost_(control<QLineEdit>("TraceCmd")),
      go_(control<QPushButton>("GoTrace")),
      clear_(control<QPushButton>("ClrTrace")) {
  // An auto-default button outside a dialog stops being the default when
  // it loses the focus; the window's default button must stay one.
  go_->setAutoDefault(false);
  go_->setDefault(true);
  connect(go_, &QPushButton::clicked, this, &TracePage::GoTraceClick);
  connect(clear_, &QPushButton::clicked, this, &TracePage::ClrTraceClick);
  connectExit(control<QPushButton>("TraceExit"));
  connect(control<QPushButton>("WatchTrace"), &QPushButton::clicked, this,
          [this] { host_.openWatch(traceHost_->text().trimmed()); });
}

void TracePage::resetChoices(double) { service_->setChecked(false); }

// gotest can return early when the host is refused; restoring the caption here covers that path as
// well.
void TracePage::GoTraceClick() {
  RunScope run(host_);
  if (!run.owned()) return;
  clear_->setText("Stop");
  gotest();
  clear_->setText("Clear");
}

void TracePage::gotest() {
  MainState& s = host_.state();
  clear_->setText("Stop");
  s.TraceStop = 0;
  // The texts go in the order startup failure, empty field, no connection.
  if (!resolveTypedHost(traceHost_, {"InitError", "NoData", "NotConnected"})) return;

  net::ProbeContext run = runContext();
  if (service_->isChecked())
    net::TraceEchoService(run);
  else
    net::TraceRawSocket(run);
}

void TracePage::ClrTraceClick() {
  pressClearStop(clear_, host_.state().TraceStop, [this] {
    box_->setText(QString());
    traceHost_->clear();
  });
}

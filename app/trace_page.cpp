#include "app/trace_page.h"

#include <QPushButton>

#include "app/main_window.h"

namespace {

using K = ControlKind;
constexpr ControlSpec kControls[] = {
    {"Label21", K::Label, "Trace Host: ", 360, 960, 0, 0},
    {"Check1", K::Check, "MS Comp", 4920, 1080, 1215, 495},
    {"TraceCmd", K::LineEdit, "", 360, 1200, 3615, 285},
    {"Label20", K::Label, "Trace view:", 360, 1560, 0, 0},
    {"TraceText", K::OutputBox, "", 360, 1800, 5775, 2775},
    {"GoTrace", K::Button, "Go", 3360, 4920, 615, 375},
    {"ClrTrace", K::Button, "Clear", 4080, 4920, 975, 375},
    {"TraceExit", K::Button, "Exit", 5280, 4920, 855, 375},
};

}  // namespace

TracePage::TracePage(Mainfrm& main, QWidget* parent) : Page(main, kControls, parent) {
  connect(control<QPushButton>("GoTrace"), &QPushButton::clicked, this, &TracePage::GoTraceClick);
  connect(control<QPushButton>("ClrTrace"), &QPushButton::clicked, this, &TracePage::ClrTraceClick);
  connect(control<QPushButton>("TraceExit"), &QPushButton::clicked, &main, &Mainfrm::AllExit);
}

void TracePage::GoTraceClick() {}
void TracePage::ClrTraceClick() {}
void TracePage::gotest() {}

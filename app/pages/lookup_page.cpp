/*
 * Looks up the host typed on a tab page. Go claims the window's single run, then hands the trimmed
 * text to net::RunLookup with the shared state, and the answer arrives through a BoxRunOutput on
 * the Namelook box. The local host name comes separately, through showLocalHost.
 */
#include "app/pages/lookup_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/widgets/box_run_output.h"
#include "app/widgets/output_box.h"
#include "app/window/page_host.h"
#include "app/window/run_scope.h"
#include "net/blanks.h"
#include "net/runs/lookup_run.h"

namespace {

using K = ControlKind;
// Twips are 1440 to the inch, so at 96 dpi 15 of them make a pixel and the 3615 of Lookfor come to
// 241 pixels.
constexpr ControlDesign kControls[] = {
    {"Label13", K::Label, "Host Name :", 360, 1200, 0, 0},
    {"MeName", K::Label, "", 1440, 1200, 0, 0},
    {"Label14", K::Label, "Peer Name (IP addr):", 360, 1680, 0, 0},
    {"Lookfor", K::LineEdit, "", 360, 2040, 3615, 285},
    {"Namelook", K::OutputBox, "", 360, 2520, 5775, 1935},
    {"golook", K::Button, "Go", 3360, 4800, 615, 375},
    {"ClearNLook", K::Button, "Clear", 4200, 4800, 975, 375},
    {"Command2", K::Button, "Exit", 5280, 4800, 855, 375},
};

}  // namespace

LookupPage::LookupPage(PageHost& host, QWidget* parent)
    : Page(host, kControls, parent),
      ownName_(control<QLabel>("MeName")),
      lookFor_(control<QLineEdit>("Lookfor")),
      answer_(control<OutputBox>("Namelook")) {
  connect(control<QPushButton>("golook"), &QPushButton::clicked, this, &LookupPage::golookClick);
  connect(control<QPushButton>("ClearNLook"), &QPushButton::clicked, this,
          &LookupPage::ClearNLookClick);
  connectExit(control<QPushButton>("Command2"));
}

void LookupPage::showLocalHost(const QString& name) { ownName_->setText(name); }

void LookupPage::golookClick() {
  // The resolution shares the window's host texts and time limit with every
  // other run; while one is under way this button does nothing.
  RunScope run(host_);
  // Leaving before the output object exists keeps a refused click away from the box that a lookup
  // under way may be writing to.
  if (!run.owned()) return;
  BoxRunOutput box(*answer_);
  net::RunLookup(host_.state(), host_.platform(), host_.waits(), box,
                 net::trimBlanks(lookFor_->text().toLocal8Bit().toStdString()));
}

// This raises no stop flag, so a lookup under way carries on.
void LookupPage::ClearNLookClick() {
  answer_->setText("");
  lookFor_->setText("");
}

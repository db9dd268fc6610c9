#include "app/pages/lookup_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/widgets/output_box.h"
#include "app/window/page_host.h"
#include "app/window/run_scope.h"
#include "net/blanks.h"
#include "net/host_text.h"
#include "net/runs/pre_run_checks.h"

namespace {

using K = ControlKind;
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
  if (!run.owned()) return;
  MainState& st = host_.state();
  auto* answer = answer_;
  auto show = [answer](const std::string& text) {
    answer->setText(QString::fromLocal8Bit(text.c_str()));
    answer->showSoon();
  };
  st.LastError = 0;
  show("");
  if (st.StartupResult != 0) {
    show("InitError");
  } else if (st.LocalHostName.empty()) {
    show("NOT_CONNECTED");
  } else {
    st.HostText = net::trimBlanks(lookFor_->text().toLocal8Bit().toStdString());
    if (st.HostText.empty()) {
      show("NoData");
    } else {
      const std::string message = host_.GetPeerName({.otherAddresses = true});
      show(st.PeerName.size() >= 2 ? foundText(st) : net::notFoundText(message, st.CrLf));
    }
  }
}

std::string LookupPage::foundText(const MainState& st) {
  std::string text = "PeerIP addr: " + st.PeerIP + st.CrLf + "PeerName: " + st.PeerName;
  if (st.PeerAlias.size() >= 4) text += st.CrLf + "Alias: " + st.PeerAlias;
  for (const platform::SockAddrInet& other : st.PeerOtherAddrs)
    text += st.CrLf + "Other addr: " + net::addressText(other);
  return text;
}

void LookupPage::ClearNLookClick() {
  answer_->setText("");
  lookFor_->setText("");
}

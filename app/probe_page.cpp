#include "app/probe_page.h"

#include <QLineEdit>

#include "app/output_box.h"
#include "app/page_host.h"
#include "app/peer_lines.h"
#include "net/blanks.h"
#include "net/host_resolution.h"

ProbePage::ProbePage(PageHost& host, std::span<const ControlDesign> controls, const char* boxName,
                     QWidget* parent)
    : Page(host, controls, parent), box_(control<OutputBox>(boxName)) {}

bool ProbePage::resolveTypedHost(const QLineEdit* hostField, const RefusalTexts& refusal) {
  MainState& s = host_.state();
  const auto refuse = [this](const std::string& text) {
    setText(text);
    return false;
  };
  s.LastError = 0;
  setText("");
  s.HostText = net::trimBlanks(hostField->text().toLocal8Bit().toStdString());
  if (s.StartupResult != 0) return refuse(refusal.initError);
  if (s.HostText.empty()) return refuse(refusal.noData);
  if (s.LocalHostName.empty()) return refuse(refusal.notConnected);
  s.OwnIP = net::GetMyAddr(host_.platform(), s.LocalHostName);
  host_.GetPeerName();
  if (s.PeerName.size() < 2) return refuse("No host found.");

  setText(contactLines(s, true));
  showProgress();
  return true;
}

net::ProbeContext ProbePage::runContext() {
  return net::ProbeContext{host_.state(), host_.platform(), host_.waits(), *this};
}

void ProbePage::append(const std::string& text) {
  box_->append(QString::fromLocal8Bit(text.c_str()));
}

void ProbePage::setText(const std::string& text) {
  box_->setText(QString::fromLocal8Bit(text.c_str()));
}

void ProbePage::showProgress() { box_->repaint(); }

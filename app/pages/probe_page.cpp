/*
 * Checks and resolves the typed host before a run, and bundles the window's state, platform and
 * waits with an output that writes to the page's box.
 */
#include "app/pages/probe_page.h"

#include <QLineEdit>

#include "app/widgets/output_box.h"
#include "app/window/page_host.h"
#include "net/blanks.h"

// out_ is built on *box_, so box_ must stay declared before it in the class.
ProbePage::ProbePage(PageHost& host, std::span<const ControlDesign> controls, const char* boxName,
                     QWidget* parent)
    : Page(host, controls, parent), box_(control<OutputBox>(boxName)), out_(*box_) {}

bool ProbePage::resolveTypedHost(const QLineEdit* hostField, const RefusalTexts& refusal) {
  const std::string host = net::trimBlanks(hostField->text().toLocal8Bit().toStdString());
  return net::preparePeerRun(host_.state(), host_.platform(), host_.waits(), out_,
                             {host, host, refusal, false, true});
}

net::ProbeContext ProbePage::runContext() {
  return net::ProbeContext{host_.state(), host_.platform(), host_.waits(), out_};
}

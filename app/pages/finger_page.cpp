#include "app/pages/finger_page.h"

#include <QButtonGroup>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <string>

#include "app/widgets/box_run_output.h"
#include "app/widgets/output_box.h"
#include "app/window/page_host.h"
#include "app/window/run_scope.h"
#include "net/blanks.h"
#include "net/runs/finger_answer.h"
#include "net/runs/finger_command.h"
#include "net/runs/finger_run.h"
#include "net/runs/pre_run_checks.h"

namespace {

using K = ControlKind;
constexpr ControlDesign kControls[] = {
    {"Label17", K::Label, "Finger cmd.:", 360, 960, 0, 0},
    {"FingerCmd", K::LineEdit, "", 360, 1200, 4335, 285},
    {"verbose", K::Radio, "Verbose", 5160, 1200, 975, 255},
    {"Label18", K::Label, "Answer: ", 360, 1680, 0, 0},
    {"FingerText", K::OutputBox, "", 360, 1920, 5775, 2535},
    {"GoFinger", K::Button, "Go", 3480, 4920, 615, 375},
    {"ClsFinger", K::Button, "Clear", 4200, 4920, 975, 375},
    {"Command4", K::Button, "Exit", 5280, 4920, 855, 375},
};

}  // namespace

QString fingerAnswerText(std::string_view bytes) {
  return peerText(net::decodeFingerAnswer(bytes));
}

FingerPage::FingerPage(PageHost& host, QWidget* parent)
    : Page(host, kControls, parent),
      command_(control<QLineEdit>("FingerCmd")),
      verbose_(control<QRadioButton>("verbose")),
      answer_(control<OutputBox>("FingerText")) {
  connect(control<QPushButton>("GoFinger"), &QPushButton::clicked, this,
          &FingerPage::GoFingerClick);
  connect(control<QPushButton>("ClsFinger"), &QPushButton::clicked, this,
          &FingerPage::ClsFingerClick);
  connectExit(control<QPushButton>("Command4"));
}

void FingerPage::joinOptions(QButtonGroup& group) {
  group.addButton(verbose_);
  verbose_->installEventFilter(this);
}

bool FingerPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == verbose_ && event->type() == QEvent::MouseButtonDblClick && verbose_->group()) {
    // The first click of a double-click has selected it; the double-click
    // inverts it. An exclusive group refuses to clear its checked button.
    QButtonGroup* options = verbose_->group();
    // The second press of the pair has pressed the button down; its release
    // must not click it again.
    verbose_->setDown(false);
    if (verbose_->isChecked()) {
      options->setExclusive(false);
      verbose_->setChecked(false);
      options->setExclusive(true);
    } else {
      verbose_->setChecked(true);  // the group clears the other three
    }
    return true;
  }
  return Page::eventFilter(watched, event);
}

void FingerPage::GoFingerClick() {
  // The host lookup lets other handlers run; a second run would share the
  // socket, the sets and the receive area with this one.
  RunScope run(host_);
  if (run.owned()) fingerRun();
}

void FingerPage::fingerRun() {
  MainState& s = host_.state();
  BoxRunOutput box(*answer_, BoxRunOutput::Bytes::PeerUtf8);

  s.RecvBuf.assign(net::kFingerReadSize, ' ');
  const QString typed = command_->text();
  // Sent as the UTF-8 bytes of the command; the length is that of the bytes,
  // so a command with non-ASCII characters is not cut short.
  const net::FingerCommand command =
      net::splitFingerCommand(net::trimBlanks(typed.toLocal8Bit().toStdString()));
  if (!net::preparePeerRun(s, host_.platform(), host_.waits(), box,
                           {typed.toLocal8Bit().toStdString(),
                            command.host,
                            {"InitError", "NoData", "NotConnected"},
                            true,
                            false}))
    return;

  net::RunFinger(s, host_.platform().sockets, box,
                 net::fingerQueryLine(command.query, verbose_->isChecked()));
}

void FingerPage::ClsFingerClick() {
  answer_->setText(QString());
  command_->setText(QString());
}

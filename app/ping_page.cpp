#include "app/ping_page.h"

#include <QPushButton>

#include "app/main_window.h"

namespace {

using K = ControlKind;
constexpr ControlSpec kControls[] = {
    {"HstName", K::Label, "Host Name:", 240, 960, 0, 0},
    {"Label15", K::Label, "Ping Host: ", 240, 1320, 0, 0},
    {"Check2", K::Check, "MS Comp", 4440, 1440, 1215, 495},
    {"PingHost", K::LineEdit, "", 240, 1560, 3615, 285},
    {"PPing", K::Label, "Progress: ", 240, 2040, 0, 0},
    {"Progress", K::OutputBox, "", 240, 2280, 5775, 2295},
    {"Go_Ping", K::Button, "Go", 3240, 4920, 615, 375},
    {"CancelPing", K::Button, "Clear", 3960, 4920, 975, 375},
    {"ExitPing", K::Button, "Exit", 5160, 4920, 855, 375},
};

}  // namespace

PingPage::PingPage(Mainfrm& main, QWidget* parent) : Page(main, kControls, parent) {
  connect(control<QPushButton>("Go_Ping"), &QPushButton::clicked, this, &PingPage::GoPingClick);
  connect(control<QPushButton>("CancelPing"), &QPushButton::clicked, this, &PingPage::CancelPingClick);
  connect(control<QPushButton>("ExitPing"), &QPushButton::clicked, &main, &Mainfrm::AllExit);
}

void PingPage::GoPingClick() {}
void PingPage::CancelPingClick() {}

#include "app/finger_page.h"

#include <QPushButton>

#include "app/main_window.h"

namespace {

using K = ControlKind;
constexpr ControlSpec kControls[] = {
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

FingerPage::FingerPage(Mainfrm& main, QWidget* parent) : Page(main, kControls, parent) {
  connect(control<QPushButton>("GoFinger"), &QPushButton::clicked, this, &FingerPage::GoFingerClick);
  connect(control<QPushButton>("ClsFinger"), &QPushButton::clicked, this, &FingerPage::ClsFingerClick);
  connect(control<QPushButton>("Command4"), &QPushButton::clicked, &main, &Mainfrm::AllExit);
}

void FingerPage::GoFingerClick() {}
void FingerPage::ClsFingerClick() {}

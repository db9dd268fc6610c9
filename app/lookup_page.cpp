/*
 * Builds a tab page from a table of control designs and wires its three buttons by name. Exit
 * connects straight to Mainfrm::AllExit, which cleans up the sockets and ends the process.
 */
#include "app/lookup_page.h"

#include <QPushButton>

#include "app/main_window.h"

namespace {

using K = ControlKind;
// A label of width 0 takes the size of its text. MeName starts empty; Mainfrm::Init writes the
// local host name into it.
constexpr ControlSpec kControls[] = {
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

LookupPage::LookupPage(Mainfrm& main, QWidget* parent) : Page(main, kControls, parent) {
  connect(control<QPushButton>("golook"), &QPushButton::clicked, this, &LookupPage::golookClick);
  connect(control<QPushButton>("ClearNLook"), &QPushButton::clicked, this, &LookupPage::ClearNLookClick);
  connect(control<QPushButton>("Command2"), &QPushButton::clicked, &main, &Mainfrm::AllExit);
}

void LookupPage::golookClick() {}
void LookupPage::ClearNLookClick() {}

/*
 * Builds the services page from a table of controls: the Page base gets kControls, and the
 * constructor then fetches widgets by name to set up the grid and connect the buttons. Go and
 * Clear lead to this page's own methods, while Exit goes straight to the main window.
 */
#include "app/services_page.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include "app/main_window.h"

namespace {

using K = ControlKind;
constexpr ControlSpec kControls[] = {
    {"OpProto(0)", K::Radio, "tcp", 5280, 720, 615, 255},
    {"Label8", K::Label, "List of available Services:", 240, 840, 0, 0},
    {"Label12", K::Label, "", 2040, 840, 0, 0},
    {"OpProto(1)", K::Radio, "udp", 5280, 960, 615, 255},
    {"Label9", K::Label, "Host Name: ", 240, 1200, 0, 0},
    {"OpProto(2)", K::Radio, "all", 5280, 1200, 615, 255},
    {"Grid1", K::Grid, "", 240, 1560, 5775, 2535},
    {"GoServices", K::Button, "Go", 3240, 4920, 615, 375},
    {"ClearServices", K::Button, "Clear", 3960, 4920, 975, 375},
    {"ExitServ", K::Button, "Exit", 5040, 4920, 975, 375},
};

}  // namespace

// Each name given to control() must match an entry of kControls, and the widget type must suit its
// kind: Grid1 is a K::Grid, fetched as a QTableWidget. The user cannot edit the grid's cells.
ServicesPage::ServicesPage(Mainfrm& main, QWidget* parent) : Page(main, kControls, parent) {
  auto* grid = control<QTableWidget>("Grid1");
  grid->setColumnCount(4);
  grid->setRowCount(1);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->hide();
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(control<QPushButton>("GoServices"), &QPushButton::clicked, this,
          &ServicesPage::GoServicesClick);
  connect(control<QPushButton>("ClearServices"), &QPushButton::clicked, this,
          &ServicesPage::ClearServicesClick);
  connect(control<QPushButton>("ExitServ"), &QPushButton::clicked, &main, &Mainfrm::AllExit);
}

void ServicesPage::GoServicesClick() {}
void ServicesPage::ClearServicesClick() {}
void ServicesPage::getservices() {}
void ServicesPage::FillGrid(int32_t, const std::string&, const std::string&, const std::string&) {}

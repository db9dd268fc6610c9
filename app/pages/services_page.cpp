#include "app/pages/services_page.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <initializer_list>

#include "app/look/theme.h"
#include "app/look/twips.h"
#include "app/look/visible_controls.h"
#include "app/widgets/grid_copy.h"
#include "app/window/page_host.h"
#include "app/window/run_scope.h"

namespace {

using K = ControlKind;
constexpr ControlDesign kControls[] = {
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

QString local8(const std::string& s) {
  return showDirectionControls(QString::fromLocal8Bit(s.data(), qsizetype(s.size())));
}

// A scan finds some two thousand answers in a fraction of a second. The
// label and the grid take them up once a frame, in one go: written one by
// one, they would be laid out and drawn far more often than the screen
// shows them, which takes longer than the lookups themselves.
constexpr qint64 kFrameMs = 16;

}  // namespace

ServicesPage::ServicesPage(PageHost& host, QWidget* parent)
    : Page(host, kControls, parent),
      tcp_(control<QRadioButton>("OpProto(0)")),
      udp_(control<QRadioButton>("OpProto(1)")),
      all_(control<QRadioButton>("OpProto(2)")),
      hostName_(control<QLabel>("Label9")),
      port_(control<QLabel>("Label12")),
      clear_(control<QPushButton>("ClearServices")),
      grid_(control<QTableWidget>("Grid1")) {
  // Hidden first: a visible header is measured, in a face of its own, with
  // every column and row added.
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->hide();
  grid_->setColumnCount(4);
  grid_->setRowCount(1);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The columns fill the grid exactly; it scrolls up and down only.
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the grid for the next control; the arrows move in it.
  grid_->setTabKeyNavigation(false);
  connect(control<QPushButton>("GoServices"), &QPushButton::clicked, this,
          &ServicesPage::GoServicesClick);
  connect(clear_, &QPushButton::clicked, this, &ServicesPage::ClearServicesClick);
  connectExit(control<QPushButton>("ExitServ"));
  enableGridCopy(grid_);
}

void ServicesPage::resetChoices(double dpi) {
  // The widths are worked out in twips, from the grid's design width, so
  // that they do not pick up the pixel rounding of its size.
  const auto widths = grid1ColumnTwips(design("Grid1")->w);
  const char* headings[4] = {"Port", "Service", "Protocol", "Alias"};
  for (int c = 0; c < 4; ++c) {
    grid_->setColumnWidth(c, twipsToPx(widths[static_cast<size_t>(c)], dpi));
    auto* item = new QTableWidgetItem(QString::fromLatin1(headings[c]));
    item->setTextAlignment(Qt::AlignCenter);
    // Row 0 is the grid's fixed heading row: drawn like a header, never selected.
    item->setFlags(Qt::ItemIsEnabled);
    grid_->setItem(0, c, item);
  }
  drawHeadingRowLikeHeader(grid_);
  all_->setChecked(true);
}

void ServicesPage::showLocalHost(const QString& name) { hostName_->setText("Host Name: " + name); }

void ServicesPage::joinOptions(QButtonGroup& group) {
  for (QRadioButton* option : {tcp_, udp_, all_}) group.addButton(option);
}

void ServicesPage::GoServicesClick() {
  // Go stays enabled during a scan; a second one (or one during another
  // page's run) is refused rather than nested inside the first one's wait.
  RunScope run(host_);
  if (!run.owned()) return;
  MainState& s = host_.state();
  s.ScanStop = 0;
  s.LastError = 0;
  if (s.StartupResult == 0 && !s.LocalHostName.empty()) {
    setRowCount(1);
    grid_->setEnabled(false);
    getservices();
    grid_->setEnabled(true);
  }
}

void ServicesPage::getservices() {
  scan_.run(host_.state(), host_.platform(), host_.waits(), *this);
}

net::ScanProtocols ServicesPage::protocols() {
  if (tcp_->isChecked()) return net::ScanProtocols::Tcp;
  if (udp_->isChecked()) return net::ScanProtocols::Udp;
  return net::ScanProtocols::Both;
}

void ServicesPage::started() {
  setClearCaption("Stop");
  grid_->setCurrentCell(0, 0);
  sinceShown_.invalidate();
}

void ServicesPage::lookedUp(int32_t port, const net::FoundService* found) {
  unshownPort_ = port;
  if (found)
    unshownRows_.push_back({QString::number(found->port), local8(found->name),
                            local8(found->protocol), local8(found->alias)});
}

void ServicesPage::showProgress() { showScanOncePerFrame(); }

void ServicesPage::ended() {
  showScan();
  setClearCaption("Clear");
}

void ServicesPage::showScanOncePerFrame() {
  if (sinceShown_.isValid() && sinceShown_.elapsed() < kFrameMs) return;
  showScan();
  sinceShown_.start();
}

void ServicesPage::showScan() {
  if (unshownPort_) port_->setText(QString::number(*unshownPort_));
  unshownPort_.reset();
  if (!unshownRows_.empty()) addRows(unshownRows_);
  unshownRows_.clear();
}

void ServicesPage::FillGrid(int32_t serv, const std::string& sname, const std::string& pname,
                            const std::string& aname) {
  const GridRow row = {QString::number(serv), local8(sname), local8(pname), local8(aname)};
  addRows({&row, 1});
}

void ServicesPage::addRows(std::span<const GridRow> rows) {
  if (rows.empty()) return;
  const int first = grid_->currentRow() + 1;
  const int count = static_cast<int>(rows.size());
  setRowCount(grid_->rowCount() + count);
  for (int r = 0; r < count; ++r)
    for (int c = 0; c < 4; ++c)
      grid_->setItem(first + r, c,
                     new QTableWidgetItem(rows[static_cast<size_t>(r)][static_cast<size_t>(c)]));
  setHeadingFixed(true);
  // The newest row becomes the current one without being selected: what is
  // selected is what the user picked to copy.
  grid_->setCurrentCell(first + count - 1, 0, QItemSelectionModel::NoUpdate);
}

void ServicesPage::ClearServicesClick() {
  pressClearStop(clear_, host_.state().ScanStop, [this] {
    // What a scan found before the Clear is gone with the rest.
    unshownPort_.reset();
    unshownRows_.clear();
    port_->setText(QString());
    setRowCount(1);
    grid_->setCurrentCell(0, 0);
  });
}

void ServicesPage::setClearCaption(const char* caption) {
  clear_->setText(QString::fromLatin1(caption));
}

void ServicesPage::setRowCount(int rows) {
  // A fixed row needs a row below it.
  if (rows <= 1) setHeadingFixed(false);
  grid_->setRowCount(rows);
}

// The fixed heading row: row 0 keeps its texts but is shown in the header,
// which stays in place while the data rows scroll beneath it.
void ServicesPage::setHeadingFixed(bool fixed) {
  QHeaderView* header = grid_->horizontalHeader();
  if (fixed == !header->isHidden()) return;
  if (fixed) {
    // A header takes the desktop's face for headers, not its grid's; the
    // heading keeps the face it had as the grid's first row.
    header->setFont(grid_->font());
    for (int c = 0; c < grid_->columnCount(); ++c) {
      const QTableWidgetItem* heading = grid_->item(0, c);
      auto* item = new QTableWidgetItem(heading ? heading->text() : QString());
      item->setTextAlignment(Qt::AlignCenter);
      grid_->setHorizontalHeaderItem(c, item);
    }
  }
  header->setHighlightSections(false);
  grid_->setRowHidden(0, fixed);
  header->setVisible(fixed);
}

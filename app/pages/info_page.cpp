/*
 * Shows what the sockets library reported about itself at start-up. Go_Info reads the record kept
 * in the shared MainState and formats it into read-only boxes, so the library must have been
 * started before the first call. Clear empties only the boxes; the record stays, and Go brings the
 * same values back.
 */
#include "app/pages/info_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "app/look/pictures.h"
#include "app/window/page_host.h"

// Adding 65536 to a negative value undoes the sign: -1 gives 65535 and -32768 gives 32768, while 0
// to 32767 pass unchanged.
int32_t WordToLong(const int16_t& value) { return value < 0 ? value + 65536 : value; }

namespace {

using K = ControlKind;
constexpr ControlDesign kControls[] = {
    {"Picture1", K::Picture, "", 240, 720, 480, 480},
    {"Label7", K::Label, "Netsonde", 960, 840, 0, 0},
    {"AboutB", K::Button, "About", 4800, 840, 1215, 375},
    {"VersionName", K::ReadOnlyLine, "", 1920, 1440, 4095, 285},
    {"Label1", K::Label, "Windows Version: ", 240, 1560, 0, 0},
    {"VersionNumber", K::ReadOnlyLine, "", 1920, 1920, 1455, 285},
    {"Label2", K::Label, "Version Number: ", 240, 2040, 0, 0},
    {"MaxVerNumber", K::ReadOnlyLine, "", 1920, 2400, 1455, 285},
    {"Label3", K::Label, "MaxVersion Number: ", 240, 2520, 0, 0},
    {"MaxSockets", K::ReadOnlyLine, "", 1920, 2880, 1455, 285},
    {"Label4", K::Label, "Max Sockets Number: ", 240, 3000, 0, 0},
    {"MaxUDP", K::ReadOnlyLine, "", 1920, 3360, 1455, 285},
    {"Label5", K::Label, "Max UDP Datagrams: ", 240, 3480, 0, 0},
    {"StatusInfo", K::ReadOnlyLine, "", 1920, 3840, 4095, 285},
    {"Label6", K::Label, "Status Info:", 240, 3960, 0, 0},
    {"Go", K::Button, "Go", 2760, 4800, 615, 375},
    {"Cancel", K::Button, "Clear", 3600, 4800, 975, 375},
    {"ExitC", K::Button, "Exit", 4680, 4800, 1215, 375},
};

// The major version is in the low byte and the minor in the high byte, so 0x0101 (257) reads "1.1"
// and 0x0002 reads "2.0".
QString versionText(uint16_t word) {
  return QString::number(word & 0xFF) + QLatin1Char('.') + QString::number(word >> 8);
}

// The record's texts end at their NUL, or at the end of the field.
QString fieldText(const char* field, size_t size) {
  return QString::fromLocal8Bit(field, static_cast<qsizetype>(strnlen(field, size)));
}

}  // namespace

// The base class comes first because the lookups by name need the controls built from the table. A
// name or type that does not match its entry yields a null pointer, so rename in both places.
InfoPage::InfoPage(PageHost& host, QWidget* parent)
    : Page(host, kControls, parent),
      versionName_(control<QLineEdit>("VersionName")),
      versionNumber_(control<QLineEdit>("VersionNumber")),
      maxVerNumber_(control<QLineEdit>("MaxVerNumber")),
      maxSockets_(control<QLineEdit>("MaxSockets")),
      maxUdp_(control<QLineEdit>("MaxUDP")),
      statusInfo_(control<QLineEdit>("StatusInfo")) {
  decoratePicture(control<QLabel>("Picture1"));
  decorateSignature(control<QLabel>("Label7"));
  connect(control<QPushButton>("Go"), &QPushButton::clicked, this, &InfoPage::Go_Info);
  connect(control<QPushButton>("Cancel"), &QPushButton::clicked, this, &InfoPage::CancelClick);
  connect(control<QPushButton>("AboutB"), &QPushButton::clicked, this,
          [this] { host_.showAbout(); });
  connectExit(control<QPushButton>("ExitC"));
}

void InfoPage::Go_Info() {
  MainState& s = host_.state();
  s.LastError = 0;
  // After a failed start-up there is no record to show: the boxes keep their contents, and
  // LastError stays at the 0 just set.
  if (s.StartupResult != 0) return;
  const auto& d = s.WsaData;
  fill(versionName_, fieldText(d.szDescription, sizeof d.szDescription));
  // The limits pass through a signed 16-bit value and WordToLong widens them again, so a limit of
  // 65535 becomes -1 here and still shows as 65535.
  const auto maxSockets = static_cast<int16_t>(d.iMaxSockets);
  const auto maxUdp = static_cast<int16_t>(d.iMaxUdpDg);
  fill(maxSockets_, QString::number(WordToLong(maxSockets)));
  fill(maxUdp_, QString::number(WordToLong(maxUdp)));
  fill(versionNumber_, versionText(d.wVersion));
  fill(maxVerNumber_, versionText(d.wHighVersion));
  fill(statusInfo_, fieldText(d.szSystemStatus, sizeof d.szSystemStatus));
  // LastResult is shared state set by earlier socket calls, not by this method; the error code is
  // fetched only if it is non-zero.
  if (s.LastResult != 0) s.LastError = host_.platform().sockets.WSAGetLastError();
}

// A long text shows from its beginning, not from where typing would go on.
void InfoPage::fill(QLineEdit* box, const QString& text) {
  box->setText(text);
  box->setCursorPosition(0);
}

void InfoPage::CancelClick() {
  for (QLineEdit* box :
       {versionName_, maxSockets_, maxUdp_, versionNumber_, maxVerNumber_, statusInfo_})
    box->clear();
}

#include "app/window/about_frm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "app/look/design_font.h"
#include "app/look/pictures.h"
#include "app/look/screen_fit.h"
#include "app/look/twips.h"

namespace {
constexpr int kDesignWidth = 6615;
constexpr int kDesignHeight = 3885;
constexpr int kFrameWidth = 90;
constexpr int kFrameHeight = 330;  // a tool window's caption is lower
constexpr int kOkBottom = 3360 + 375;
constexpr int kMargin = 120;

double screenDpi(const QWidget* w) {
  const QScreen* s = screenOf(w);
  return s ? s->logicalDotsPerInch() : 96.0;
}
}  // namespace

AboutFrm::AboutFrm(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("AboutFrm");
  const double d = screenDpi(this);
  setFont(designFont(d));
  setWindowTitle("About Netsonde Ver 1.0, 32bits");
  setWindowIcon(programIcon());
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_QuitOnClose, true);
  // The design height leaves "OK" partly below the client area; the window
  // grows just enough to show it whole.
  const int clientHeight = std::max(kDesignHeight - kFrameHeight, kOkBottom + kMargin);
  setFixedSize(twipsToPx(kDesignWidth - kFrameWidth, d), twipsToPx(clientHeight, d));
  // What the background picture does not cover, at a high resolution.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xA8, 0xDA, 0xDC));
  // Text on the light picture stays dark whatever the desktop's colours.
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);
  background_ = QPixmap(":/netsonde/about_background.png");

  auto* picture = new QLabel(this);
  picture->setObjectName("Picture1");
  picture->setAutoFillBackground(true);
  QPalette grey = picture->palette();
  grey.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  picture->setPalette(grey);
  picture->setScaledContents(true);
  decoratePicture(picture);
  picture->setGeometry(twipsRect(3000, 240, 480, 480, d));

  auto* title = new QLabel("Netsonde", this);
  title->setObjectName("Label7");
  title->setAttribute(Qt::WA_TranslucentBackground);
  decorateSignature(title);
  title->adjustSize();
  title->move(twipsToPx(3720, d), twipsToPx(360, d));

  auto* text =
      new QLabel("Trace route and Ping are compatible with RawSocket and MS Icmp.dll", this);
  text->setObjectName("Label5");
  text->adjustSize();
  text->move(twipsToPx(120, d), twipsToPx(2640, d));

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("AboutOK");
  ok->setDefault(true);
  ok->setGeometry(twipsRect(5760, 3360, 735, 375, d));
  connect(ok, &QPushButton::clicked, this, &AboutFrm::okClicked);
}

void AboutFrm::place() {
  if (const QScreen* s = screenOf(this)) {
    const QRect g = s->geometry();
    const double d = screenDpi(this);
    moveOnScreen(this,
                 QPoint(g.x() + static_cast<int>(g.width() / 4.0),
                        g.y() + static_cast<int>(g.height() / 4.0)),
                 size() + QSize(twipsToPx(kFrameWidth, d), twipsToPx(kFrameHeight, d)));
  }
}

void AboutFrm::okClicked() {
  closing_ = true;
  close();
}

void AboutFrm::closeEvent(QCloseEvent* event) {
  if (closing_)
    event->accept();
  else
    event->ignore();
}

void AboutFrm::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.drawPixmap(0, 0, background_);
  QDialog::paintEvent(event);
}

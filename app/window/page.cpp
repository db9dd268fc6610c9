#include "app/window/page.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextDocument>
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/look/twips.h"
#include "app/widgets/option_button.h"
#include "app/widgets/output_box.h"
#include "app/widgets/single_line_edit.h"
#include "app/window/page_host.h"

namespace {

QWidget* makeControl(const ControlDesign& s, QWidget* parent) {
  const QString caption = QString::fromLatin1(s.caption ? s.caption : "");
  QWidget* w = nullptr;
  switch (s.kind) {
    case ControlKind::Label:
      w = new QLabel(caption, parent);
      break;
    case ControlKind::Button: {
      auto* b = new QPushButton(caption, parent);
      // A focused button takes Enter itself; elsewhere Enter goes to the
      // window's default button.
      b->setAutoDefault(true);
      w = b;
      break;
    }
    case ControlKind::LineEdit:
      w = new SingleLineEdit(parent);
      break;
    case ControlKind::ReadOnlyLine: {
      auto* e = new QLineEdit(parent);
      e->setReadOnly(true);
      w = e;
      break;
    }
    case ControlKind::OutputBox:
      w = new OutputBox(parent);
      break;
    case ControlKind::Radio: {
      auto* r = new OptionButton(caption, parent);
      // The window groups the four options across pages itself, and its
      // group rules over auto-exclusivity. With auto-exclusivity off,
      // screen readers would announce each option as a check box.
      r->setAutoExclusive(true);
      w = r;
      break;
    }
    case ControlKind::Check:
      w = new QCheckBox(caption, parent);
      break;
    case ControlKind::Picture: {
      auto* l = new QLabel(parent);
      l->setAutoFillBackground(true);
      QPalette pal = l->palette();
      pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
      l->setPalette(pal);
      l->setScaledContents(true);
      w = l;
      break;
    }
    case ControlKind::Grid:
      w = new QTableWidget(parent);
      break;
  }
  w->setObjectName(QString::fromLatin1(s.name));
  return w;
}

}  // namespace

Page::Page(PageHost& host, std::span<const ControlDesign> controls, QWidget* parent)
    : QWidget(parent), host_(host), designs_(controls) {
  for (const auto& s : designs_) makeControl(s, this);
  orderTabChain();
}

void Page::orderTabChain() {
  struct Stop {
    QWidget* widget;
    const ControlDesign* design;
    int line = 0;
  };
  std::vector<Stop> stops;
  for (const auto& s : designs_) {
    QWidget* w = control<QWidget>(s.name);
    if (w && (w->focusPolicy() & Qt::TabFocus)) stops.push_back({w, &s});
  }
  std::stable_sort(stops.begin(), stops.end(),
                   [](const Stop& a, const Stop& b) { return a.design->y < b.design->y; });
  // Lines in twips; an auto-sized control takes no focus and has no height.
  int line = 0;
  int lineBottom = -1;
  for (Stop& stop : stops) {
    if (stop.design->y >= lineBottom) ++line;
    lineBottom = std::max(lineBottom, stop.design->y + stop.design->h);
    stop.line = line;
  }
  std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
    if (a.line != b.line) return a.line < b.line;
    return a.design->x < b.design->x;
  });
  for (size_t i = 1; i < stops.size(); ++i)
    QWidget::setTabOrder(stops[i - 1].widget, stops[i].widget);
}

void Page::placeControls(QPoint pageOffset, double dpi) {
  for (const auto& s : designs_) {
    QWidget* w = control<QWidget>(s.name);
    if (!w) continue;
    const QPoint at(twipsToPx(s.x, dpi) - pageOffset.x(), twipsToPx(s.y, dpi) - pageOffset.y());
    if (s.w == 0) {
      w->move(at);
    } else {
      w->setGeometry(QRect(at, QSize(twipsToPx(s.w, dpi), twipsToPx(s.h, dpi))));
    }
  }
  fitAutoLabels();
}

const ControlDesign* Page::design(const char* name) const {
  for (const auto& s : designs_)
    if (std::strcmp(s.name, name) == 0) return &s;
  return nullptr;
}

QPushButton* Page::goButton() const {
  for (const auto& s : designs_)
    if (s.kind == ControlKind::Button && s.caption && std::strcmp(s.caption, "Go") == 0)
      return control<QPushButton>(s.name);
  return nullptr;
}

QPushButton* Page::defaultButton() const {
  for (const auto& s : designs_)
    if (s.kind == ControlKind::LineEdit) return goButton();
  return nullptr;
}

namespace {

// Whether every digit of the face is as wide as the others, as in most
// faces: then the width of a number depends on its count of digits alone.
bool hasEvenDigits(const QFont& font) {
  const QFontMetrics fm(font);
  const int zero = fm.horizontalAdvance(QLatin1Char('0'));
  for (char d = '1'; d <= '9'; ++d)
    if (fm.horizontalAdvance(QLatin1Char(d)) != zero) return false;
  return true;
}

// Texts of the same class take the same room: the text with each digit
// read as a 0.
QString widthClass(const QString& text) {
  QString shape = text;
  for (QChar& c : shape)
    if (c.isDigit()) c = QLatin1Char('0');
  return shape;
}

}  // namespace

void Page::fitAutoLabels() {
  // A hidden page catches up when it shows; measuring its labels earlier
  // would only slow down the start.
  if (!isVisible()) return;
  if (fitted_.size() != designs_.size()) fitted_.assign(designs_.size(), Fitted{});
  for (size_t i = 0; i < designs_.size(); ++i) {
    const ControlDesign& s = designs_[i];
    if (s.w != 0) continue;
    QWidget* w = control<QWidget>(s.name);
    if (!w) continue;
    // A label counting through numbers asks again with every one; while
    // its text keeps its width, measuring it again finds the same size.
    Fitted& last = fitted_[i];
    const auto* label = qobject_cast<QLabel*>(w);
    if (w->font() != last.font) {
      last = Fitted{};
      last.font = w->font();
      last.evenDigits = hasEvenDigits(last.font);
    }
    QString shape;
    if (label && last.evenDigits &&
        (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text())))
      shape = widthClass(label->text());
    if (!shape.isNull() && shape == last.shape && w->size() == last.size) continue;
    if (w->size() != w->sizeHint()) w->adjustSize();
    last.shape = shape;
    last.size = w->size();
  }
}

bool Page::event(QEvent* event) {
  // A child label whose text changed asks its parent for a new layout.
  if (event->type() == QEvent::LayoutRequest) fitAutoLabels();
  return QWidget::event(event);
}

void Page::pressClearStop(QPushButton* b, int16_t& stopFlag,
                          const std::function<void()>& clearPage) {
  if (b->text() == QLatin1String("Stop")) {
    b->setText("Clear");
  } else {
    clearPage();
    b->setText("Stop");
  }
  stopFlag = -1;
}

void Page::connectExit(QPushButton* exit) {
  connect(exit, &QPushButton::clicked, this, [this] { host_.AllExit(); });
}

void Page::showEvent(QShowEvent* event) {
  // Captions set while the page was hidden ask nobody; catch up now.
  fitAutoLabels();
  QWidget::showEvent(event);
}

// Linked into netsonde's own main() instead of the first-paint probe: once
// the window has been painted for the first time, writes what it shows to
// the file that NETSONDE_BENCH_LAYOUT names, one line per control, and ends
// the process. startup_replay then builds the same controls, with the same
// texts, faces and places, from plain Qt widgets and nothing else.
//
// Fields, tab-separated: kind, page, x, y, width, height, font, colour,
// text. Texts have their backslashes, tabs and line ends escaped.
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

QString escaped(QString text) {
  return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
      .replace(QLatin1Char('\t'), QLatin1String("\\t"))
      .replace(QLatin1Char('\r'), QLatin1String("\\r"))
      .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// The kind and text of a control, as startup_replay makes it.
QString kindOf(QWidget* w, QString* text) {
  if (auto* grid = qobject_cast<QTableWidget*>(w)) {
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c)
      cells << (grid->item(0, c) ? grid->item(0, c)->text() : QString());
    *text = cells.join(QLatin1Char('|'));
    const bool headers =
        grid->horizontalHeader()->isVisibleTo(grid) || grid->verticalHeader()->isVisibleTo(grid);
    return headers ? QStringLiteral("grid") : QStringLiteral("grid-bare");
  }
  if (auto* box = qobject_cast<QPlainTextEdit*>(w)) {
    *text = box->toPlainText();
    return QStringLiteral("box");
  }
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    *text = line->text();
    return line->isReadOnly() ? QStringLiteral("readonly") : QStringLiteral("line");
  }
  if (auto* radio = qobject_cast<QRadioButton*>(w)) {
    *text = radio->text();
    return radio->isChecked() ? QStringLiteral("radio-on") : QStringLiteral("radio");
  }
  if (auto* check = qobject_cast<QCheckBox*>(w)) {
    *text = check->text();
    return QStringLiteral("check");
  }
  if (auto* button = qobject_cast<QPushButton*>(w)) {
    *text = button->text();
    return QStringLiteral("button");
  }
  if (auto* label = qobject_cast<QLabel*>(w)) {
    *text = label->text();
    return label->pixmap().isNull() ? QStringLiteral("label") : QStringLiteral("picture");
  }
  return {};
}

void dump() {
  QFile file(QString::fromLocal8Bit(std::getenv("NETSONDE_BENCH_LAYOUT")));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) ::_exit(2);
  QTextStream out(&file);
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* tabs = top->findChild<QTabWidget*>();
    if (!tabs || !top->isVisible()) continue;
    out << "window\t" << tabs->currentIndex() << '\t' << top->width() << '\t' << top->height()
        << '\t' << tabs->width() << '\t' << tabs->height() << '\t' << top->font().toString()
        << "\t\t\n";
    for (int page = 0; page < tabs->count(); ++page) {
      out << "tab\t" << page << "\t0\t0\t0\t0\t\t\t" << escaped(tabs->tabText(page)) << '\n';
      for (QWidget* w : tabs->widget(page)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QString text;
        const QString kind = kindOf(w, &text);
        if (kind.isEmpty()) continue;
        const QRect g = w->geometry();
        out << kind << '\t' << page << '\t' << g.x() << '\t' << g.y() << '\t' << g.width() << '\t'
            << g.height() << '\t' << w->font().toString() << '\t'
            << w->palette().color(QPalette::WindowText).name() << '\t' << escaped(text) << '\n';
      }
    }
  }
  out.flush();
  file.close();
  ::_exit(0);
}

class AtFirstPaint : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_ && watched->isWidgetType()) {
      seen_ = true;
      QTimer::singleShot(0, this, dump);
    }
    return false;
  }

 private:
  bool seen_ = false;
};

void watchFirstPaint() { QCoreApplication::instance()->installEventFilter(new AtFirstPaint); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchFirstPaint)

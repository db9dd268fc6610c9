// The second yardstick: a bare Qt Widgets program that shows what
// netsonde's window shows at its first paint (the same controls with the
// same texts, faces, colours and places, as layout_dump wrote them) and
// does nothing else. What netsonde takes beyond it is the cost of its own
// code; what this takes beyond startup_minimal is the cost of the content.
//
//   startup_replay <layout file>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>
#include <vector>

namespace {

QString unescaped(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != QLatin1Char('\\') || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const QChar c = text[++i];
    out += c == QLatin1Char('t')   ? QChar('\t')
           : c == QLatin1Char('r') ? QChar('\r')
           : c == QLatin1Char('n') ? QChar('\n')
                                   : c;
  }
  return out;
}

QWidget* make(const QString& kind, const QString& text, QSize size, QWidget* page) {
  if (kind.startsWith(QLatin1String("grid"))) {
    const QStringList cells = text.split(QLatin1Char('|'));
    auto* grid = new QTableWidget(page);
    if (kind == QLatin1String("grid-bare")) {
      grid->horizontalHeader()->hide();
      grid->verticalHeader()->hide();
    }
    grid->setColumnCount(static_cast<int>(cells.size()));
    grid->setRowCount(1);
    for (int c = 0; c < cells.size(); ++c) grid->setItem(0, c, new QTableWidgetItem(cells[c]));
    return grid;
  }
  if (kind == QLatin1String("box")) return new QPlainTextEdit(text, page);
  if (kind == QLatin1String("line") || kind == QLatin1String("readonly")) {
    auto* line = new QLineEdit(text, page);
    line->setReadOnly(kind == QLatin1String("readonly"));
    return line;
  }
  if (kind.startsWith(QLatin1String("radio"))) {
    auto* radio = new QRadioButton(text, page);
    radio->setChecked(kind == QLatin1String("radio-on"));
    return radio;
  }
  if (kind == QLatin1String("check")) return new QCheckBox(text, page);
  if (kind == QLatin1String("button")) return new QPushButton(text, page);
  if (kind == QLatin1String("picture")) {
    auto* picture = new QLabel(page);
    QPixmap pixels(size);
    pixels.fill(Qt::gray);
    picture->setPixmap(pixels);
    picture->setScaledContents(true);
    return picture;
  }
  if (kind == QLatin1String("label")) return new QLabel(text, page);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return 2;
  QWidget window;
  auto* tabs = new QTabWidget(&window);
  std::vector<QWidget*> pages;
  int current = 0;
  QHash<QString, QFont> fonts;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QStringList f = in.readLine().split(QLatin1Char('\t'));
    if (f.size() < 9) continue;
    const int n[5] = {f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt()};
    // Reading a face's description costs more than making a control; a
    // program with its faces built in would not pay it for every control.
    auto known = fonts.find(f[6]);
    if (known == fonts.end()) {
      QFont parsed;
      if (!f[6].isEmpty()) parsed.fromString(f[6]);
      known = fonts.insert(f[6], parsed);
    }
    const QFont& font = *known;
    if (f[0] == QLatin1String("window")) {
      current = n[0];
      window.setFont(font);
      window.setFixedSize(n[1], n[2]);
      tabs->setGeometry(0, 0, n[3], n[4]);
      continue;
    }
    if (f[0] == QLatin1String("tab")) {
      pages.push_back(new QWidget);
      tabs->addTab(pages.back(), unescaped(f[8]));
      continue;
    }
    if (n[0] < 0 || static_cast<size_t>(n[0]) >= pages.size()) continue;
    QWidget* w = make(f[0], unescaped(f[8]), QSize(n[3], n[4]), pages[static_cast<size_t>(n[0])]);
    if (!w) continue;
    w->setGeometry(n[1], n[2], n[3], n[4]);
    if (w->font() != font) w->setFont(font);
    const QColor colour(f[7]);
    if (colour.isValid() && colour != w->palette().color(QPalette::WindowText)) {
      QPalette pal = w->palette();
      pal.setColor(QPalette::WindowText, colour);
      w->setPalette(pal);
    }
  }
  tabs->setCurrentIndex(current);
  window.show();
  return app.exec();
}

// The yardstick: the least a Qt Widgets program does to show netsonde's six
// tabs with the same 61 controls of the same kinds, and no code of its own.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <initializer_list>

namespace {

enum Kind { Label, Button, Line, ReadOnly, Box, Radio, Check, Grid, Picture };

// The lists' backing arrays live as long as the static kTabs, so main can still iterate over them.
struct Tab {
  const char* caption;
  std::initializer_list<Kind> controls;
};

// The lists hold 10, 18, 8, 8, 9 and 8 controls, 61 in all; changing one shifts the baseline that
// netsonde is compared with.
const Tab kTabs[] = {
    {"Services", {Radio, Label, Label, Radio, Label, Radio, Grid, Button, Button, Button}},
    {"Info",
     {Label, Label, Label, Label, Label, Label, Label, Picture, ReadOnly, ReadOnly, ReadOnly,
      ReadOnly, ReadOnly, ReadOnly, Button, Button, Button, Button}},
    {"Finger", {Label, Line, Radio, Label, Box, Button, Button, Button}},
    {"Name Lookup", {Label, Label, Label, Line, Box, Button, Button, Button}},
    {"Ping", {Label, Label, Check, Line, Label, Box, Button, Button, Button}},
    {"Trace", {Label, Check, Line, Label, Box, Button, Button, Button}},
};

// The page becomes the parent of each control and deletes it.
QWidget* make(Kind kind, QWidget* page) {
  switch (kind) {
    case Label:
      return new QLabel("Caption:", page);
    case Button:
      return new QPushButton("Go", page);
    case Line:
      return new QLineEdit(page);
    case ReadOnly: {
      auto* line = new QLineEdit("text", page);
      line->setReadOnly(true);
      return line;
    }
    case Box:
      return new QPlainTextEdit(page);
    case Radio:
      return new QRadioButton("udp", page);
    case Check:
      return new QCheckBox("Check", page);
    case Grid:
      return new QTableWidget(1, 4, page);
    case Picture:
      return new QLabel(page);
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTabWidget tabs;
  for (const Tab& tab : kTabs) {
    auto* page = new QWidget;
    int y = 8;
    for (Kind kind : tab.controls) {
      QWidget* w = make(kind, page);
      // Only the rough size and number of controls matter here, not a tidy layout: the steps of y
      // are smaller than the heights, so neighbours overlap. On the second tab the last of 18
      // controls starts at 8 + 17 * 14 = 246, still inside the 373-pixel window.
      w->setGeometry(8, y, kind == Box || kind == Grid ? 380 : 120, kind == Box ? 120 : 20);
      y += kind == Box || kind == Grid ? 40 : 14;
    }
    tabs.addTab(page, tab.caption);
  }
  // Index 1 is the Info tab, the page that netsonde's readiness check also expects; choosing it
  // before show() makes it the first page painted.
  tabs.setCurrentIndex(1);
  tabs.resize(422, 373);
  tabs.show();
  return app.exec();
}

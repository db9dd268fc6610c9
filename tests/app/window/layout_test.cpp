/*
 * Checks the main window as it stands after loading on the fake layer: its frame and colours, the
 * tab strip, and the class, caption, place and size of the controls on each page. The expected
 * layout sits in one table, kControls, in twips; several tests walk it and use px to turn its
 * figures into the pixels that placeOf reports. The window is opened and shown before each test,
 * so a test may change captions, fonts or the current page without touching the next. Tests that
 * measure a control bring its page to the front with showPage first.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTimer>
#include <cstring>
#include <vector>

#include "tests/support/title_font.h"
#include "tests/support/window_fixture.h"

namespace {

using support::WindowFixture;

// Zero can serve as the marker because no row has a real width of zero. Rows that use it also give
// 0 as height, which is not read, since the size is then checked against the label's own size
// hint.
constexpr int kAuto = 0;

// One expected control. The page is the zero-based tab index, so 1 is the Info page, and the name
// is the one get() finds the control by.
struct Control {
  int page;
  const char* name;
  const char* qtClass;  // what the control is, or for a class of our own what it derives from
  // An empty string is not the same as nullptr: Label12 must show an empty caption, while nullptr
  // skips the caption check altogether.
  const char* caption;  // nullptr: the control has no caption
  // Measured from the corner of the tab control, not of the page inside it. At 96 dots per inch 15
  // twips make a pixel, so x = 240 lies 16 pixels in.
  int x, y, w, h;       // twips; w == kAuto for labels that fit their text
};

// The pages as they show at load on the fake layer, whose host is "fakehost".
const Control kControls[] = {
    {0, "OpProto(0)", "QRadioButton", "tcp", 5280, 720, 615, 255},
    {0, "Label8", "QLabel", "List of available Services:", 240, 840, kAuto, 0},
    {0, "Label12", "QLabel", "", 2040, 840, kAuto, 0},
    {0, "OpProto(1)", "QRadioButton", "udp", 5280, 960, 615, 255},
    {0, "Label9", "QLabel", "Host Name: fakehost", 240, 1200, kAuto, 0},
    {0, "OpProto(2)", "QRadioButton", "all", 5280, 1200, 615, 255},
    {0, "Grid1", "QTableWidget", nullptr, 240, 1560, 5775, 2535},
    {0, "GoServices", "QPushButton", "Go", 3240, 4920, 615, 375},
    {0, "ClearServices", "QPushButton", "Clear", 3960, 4920, 975, 375},
    {0, "ExitServ", "QPushButton", "Exit", 5040, 4920, 975, 375},

    {1, "Picture1", "QLabel", nullptr, 240, 720, 480, 480},
    {1, "Label7", "QLabel", "Netsonde", 960, 840, kAuto, 0},
    {1, "AboutB", "QPushButton", "About", 4800, 840, 1215, 375},
    {1, "VersionName", "QLineEdit", nullptr, 1920, 1440, 4095, 285},
    {1, "Label1", "QLabel", "Windows Version: ", 240, 1560, kAuto, 0},
    {1, "VersionNumber", "QLineEdit", nullptr, 1920, 1920, 1455, 285},
    {1, "Label2", "QLabel", "Version Number: ", 240, 2040, kAuto, 0},
    {1, "MaxVerNumber", "QLineEdit", nullptr, 1920, 2400, 1455, 285},
    {1, "Label3", "QLabel", "MaxVersion Number: ", 240, 2520, kAuto, 0},
    {1, "MaxSockets", "QLineEdit", nullptr, 1920, 2880, 1455, 285},
    {1, "Label4", "QLabel", "Max Sockets Number: ", 240, 3000, kAuto, 0},
    {1, "MaxUDP", "QLineEdit", nullptr, 1920, 3360, 1455, 285},
    {1, "Label5", "QLabel", "Max UDP Datagrams: ", 240, 3480, kAuto, 0},
    {1, "StatusInfo", "QLineEdit", nullptr, 1920, 3840, 4095, 285},
    {1, "Label6", "QLabel", "Status Info:", 240, 3960, kAuto, 0},
    {1, "Go", "QPushButton", "Go", 2760, 4800, 615, 375},
    {1, "Cancel", "QPushButton", "Clear", 3600, 4800, 975, 375},
    {1, "ExitC", "QPushButton", "Exit", 4680, 4800, 1215, 375},

    {2, "Label17", "QLabel", "Finger cmd.:", 360, 960, kAuto, 0},
    {2, "FingerCmd", "QLineEdit", nullptr, 360, 1200, 4335, 285},
    {2, "verbose", "QRadioButton", "Verbose", 5160, 1200, 975, 255},
    {2, "Label18", "QLabel", "Answer: ", 360, 1680, kAuto, 0},
    {2, "FingerText", "QPlainTextEdit", nullptr, 360, 1920, 5775, 2535},
    {2, "GoFinger", "QPushButton", "Go", 3480, 4920, 615, 375},
    {2, "ClsFinger", "QPushButton", "Clear", 4200, 4920, 975, 375},
    {2, "Command4", "QPushButton", "Exit", 5280, 4920, 855, 375},

    {3, "Label13", "QLabel", "Host Name :", 360, 1200, kAuto, 0},
    {3, "MeName", "QLabel", "fakehost", 1440, 1200, kAuto, 0},
    {3, "Label14", "QLabel", "Peer Name (IP addr):", 360, 1680, kAuto, 0},
    {3, "Lookfor", "QLineEdit", nullptr, 360, 2040, 3615, 285},
    {3, "Namelook", "QPlainTextEdit", nullptr, 360, 2520, 5775, 1935},
    {3, "golook", "QPushButton", "Go", 3360, 4800, 615, 375},
    {3, "ClearNLook", "QPushButton", "Clear", 4200, 4800, 975, 375},
    {3, "Command2", "QPushButton", "Exit", 5280, 4800, 855, 375},

    {4, "HstName", "QLabel", "Host Name: fakehost", 240, 960, kAuto, 0},
    {4, "Label15", "QLabel", "Ping Host: ", 240, 1320, kAuto, 0},
    {4, "Check2", "QCheckBox", "MS Comp", 4440, 1440, 1215, 495},
    {4, "PingHost", "QLineEdit", nullptr, 240, 1560, 3615, 285},
    {4, "PPing", "QLabel", "Progress: ", 240, 2040, kAuto, 0},
    {4, "Progress", "QPlainTextEdit", nullptr, 240, 2280, 5775, 2295},
    {4, "Go_Ping", "QPushButton", "Go", 3240, 4920, 615, 375},
    {4, "CancelPing", "QPushButton", "Clear", 3960, 4920, 975, 375},
    {4, "ExitPing", "QPushButton", "Exit", 5160, 4920, 855, 375},
    {4, "WatchPing", "QPushButton", "Watch", 240, 4920, 855, 375},

    {5, "Label21", "QLabel", "Trace Host: ", 360, 960, kAuto, 0},
    {5, "Check1", "QCheckBox", "MS Comp", 4920, 1080, 1215, 495},
    {5, "TraceCmd", "QLineEdit", nullptr, 360, 1200, 3615, 285},
    {5, "Label20", "QLabel", "Trace view:", 360, 1560, kAuto, 0},
    {5, "TraceText", "QPlainTextEdit", nullptr, 360, 1800, 5775, 2775},
    {5, "GoTrace", "QPushButton", "Go", 3360, 4920, 615, 375},
    {5, "ClrTrace", "QPushButton", "Clear", 4080, 4920, 975, 375},
    {5, "TraceExit", "QPushButton", "Exit", 5280, 4920, 855, 375},
    {5, "WatchTrace", "QPushButton", "Watch", 360, 4920, 855, 375},
};

// QLabel and QAbstractButton share no base class with a text(), so each is tried in turn; the
// second covers push buttons, radio buttons and check boxes alike. For other widgets the result is
// empty, so a row that gave such a control a non-empty caption would fail.
QString captionOf(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  return {};
}

class Layout : public ::testing::Test, public WindowFixture {
 protected:
  // Opens the window before the body of each test, so the tests can use window, tabs() and get()
  // at once.
  void SetUp() override { openShown(); }
};

TEST_F(Layout, TheWindow) {
  Mainfrm& w = *window;
  EXPECT_EQ(w.objectName(), "Mainfrm");
  EXPECT_EQ(w.windowTitle(), "Netsonde");
  EXPECT_FALSE(w.windowIcon().isNull());
  const Qt::WindowFlags f = w.windowFlags();
  EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(f & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
  // A fixed border: the window cannot be resized.
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  // Equal limits alone would not show that the window has actually taken that size.
  EXPECT_EQ(w.size(), w.minimumSize());
  EXPECT_EQ(w.palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(w.palette().color(QPalette::WindowText), QColor(Qt::white));
  // ... and none of it reaches the controls, which stay readable.
  EXPECT_NE(get<QLabel>("Label1")->palette().color(QPalette::WindowText), QColor(Qt::white));
  // A line edit draws its content with the Text role, not WindowText, so it needs a check of its
  // own.
  EXPECT_NE(get<QLineEdit>("VersionName")->palette().color(QPalette::Text), QColor(Qt::white));
  // The tab control fills the client area, so a place on it is also a place in the window.
  EXPECT_EQ(tabs()->geometry(), w.rect());
}

TEST_F(Layout, SixPagesInOrderOpeningOnInfo) {
  const char* captions[] = {"Services", "Info", "Finger", "Name Lookup", "Ping", "Trace"};
  ASSERT_EQ(tabs()->count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(tabs()->tabText(i), captions[i]) << i;
  EXPECT_EQ(tabs()->currentIndex(), 1);
}

// A tab must lie wholly inside the bar, and also inside the tab control once its rectangle is
// mapped there; a strip with too little room would fail one of the two.
TEST_F(Layout, TheTabStripShowsEveryTabAboveTheControls) {
  QTabBar* bar = tabs()->tabBar();
  ASSERT_TRUE(bar->isVisible());
  // 720 is the smallest y in kControls, so a tab that ends by there clears the topmost control of
  // every page.
  const int controlsTop = px(720);
  for (int i = 0; i < bar->count(); ++i) {
    // tabRect counts from the bar's own corner, so the corner is mapped to the tab control before
    // the two are compared.
    const QRect tab(bar->mapTo(tabs(), bar->tabRect(i).topLeft()), bar->tabRect(i).size());
    EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << i;
    EXPECT_TRUE(tabs()->rect().contains(tab)) << i << " cut off";
    EXPECT_LE(tab.bottom(), controlsTop) << i;
    EXPECT_TRUE(bar->isTabVisible(i));
  }
}

TEST_F(Layout, EveryControlOfThePageTables) {
  for (const Control& c : kControls) {
    SCOPED_TRACE(c.name);
    // A control on a page that is not in front counts as invisible, so without this the isVisible
    // check below would fail.
    showPage(c.page);
    QWidget* w = get(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(c.qtClass)) << w->metaObject()->className();
    // Rows for QPlainTextEdit may be met by a class derived from it, so for them inherits is
    // enough. The others must report exactly the class in the table.
    if (std::strncmp(c.qtClass, "QPlain", 6) != 0) {
      EXPECT_STREQ(w->metaObject()->className(), c.qtClass);
    }
    // Being somewhere below the page is enough here; the count in the next test looks at direct
    // children only.
    EXPECT_TRUE(tabs()->widget(c.page)->isAncestorOf(w));
    if (c.caption) {
      EXPECT_EQ(captionOf(w), QString::fromLatin1(c.caption));
    }
    const QRect at = placeOf(w);
    EXPECT_EQ(at.topLeft(), QPoint(px(c.x), px(c.y)));
    // Auto-sized labels are held to their size hint instead of fixed figures, because the width of
    // a text depends on the font in use.
    if (c.w == kAuto)
      EXPECT_EQ(at.size(), w->sizeHint()) << "fits its text";
    else
      EXPECT_EQ(at.size(), QSize(px(c.w), px(c.h)));
    EXPECT_TRUE(tabs()->rect().contains(at)) << "inside the tab control";
    EXPECT_TRUE(w->isVisible());
  }
}

// Complements the walk over the table: that test finds a missing control, this one finds an extra
// one. Page 0, for example, has ten rows and so must have ten named widgets.
TEST_F(Layout, NothingButTheTablesControlsOnAPage) {
  for (int page = 0; page < 6; ++page) {
    int expected = 0;
    // The comparison adds 1 for a row of this page and 0 for the others.
    for (const Control& c : kControls) expected += c.page == page;
    int named = 0;
    // Only direct children are searched, which leaves out the inner parts of the controls, such as
    // the viewport of a text box. Unnamed widgets are not counted, and Timer1 is no widget, so it
    // does not disturb the count of the Ping page.
    for (QWidget* child :
         tabs()->widget(page)->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      named += !child->objectName().isEmpty();
    EXPECT_EQ(named, expected) << page;
  }
}

// Covers three groups: the Info boxes, which only show values, the fields the user types into, and
// the large output boxes, which also keep their scroll bar when there is nothing to scroll.
TEST_F(Layout, BoxesAreReadOnlyWhereTheTablesSaySo) {
  for (const char* name :
       {"VersionName", "VersionNumber", "MaxVerNumber", "MaxSockets", "MaxUDP", "StatusInfo"})
    EXPECT_TRUE(get<QLineEdit>(name)->isReadOnly()) << name;
  for (const char* name : {"FingerCmd", "Lookfor", "PingHost", "TraceCmd"})
    EXPECT_FALSE(get<QLineEdit>(name)->isReadOnly()) << name;
  for (const char* name : {"FingerText", "Namelook", "Progress", "TraceText"}) {
    auto* box = get<QPlainTextEdit>(name);
    EXPECT_TRUE(box->isReadOnly()) << name;
    EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << name;
  }
}

// Compares each auto-sized label, with its caption at load, against everything else on its page.
// Controls of fixed size are not compared with each other.
TEST_F(Layout, AutoLabelsDoNotRunIntoTheirNeighbours) {
  for (const Control& label : kControls) {
    if (label.w != kAuto) continue;
    showPage(label.page);
    const QRect a = placeOf(get(label.name));
    for (const Control& other : kControls) {
      // The label is told from its neighbours by address, which works only because both loops take
      // references into the table; with copies it would be compared with itself and fail.
      if (other.page != label.page || &other == &label) continue;
      EXPECT_FALSE(a.intersects(placeOf(get(other.name))))
          << label.name << " runs into " << other.name;
    }
  }
}

// The port label counts through a scan and is fitted only when its text
// changes width; every change of width, and of face, still refits it.
TEST_F(Layout, ACountingLabelRefitsWhenItsWidthChanges) {
  showPage(0);
  auto* l = get<QLabel>("Label12");
  // The steps keep the number of digits (1 to 7), add one (99 to 100), empty the label and fill it
  // again. From x1 to W1 the length stays the same while the width usually changes, so a refit
  // decided by length alone would be caught.
  const char* texts[] = {"1", "7", "10", "99", "100", "1000", "", "x1", "W1", "1000", "1"};
  for (const char* text : texts) {
    l->setText(text);
    QApplication::processEvents();
    EXPECT_EQ(l->size(), l->sizeHint()) << text;
  }
  // The text stays "1" from the last step, so only the font can cause this refit. Doubling needs a
  // font sized in points, as pointSizeF returns -1 for one sized in pixels.
  QFont larger = l->font();
  larger.setPointSizeF(larger.pointSizeF() * 2);
  l->setFont(larger);
  QApplication::processEvents();
  EXPECT_EQ(l->size(), l->sizeHint()) << "larger face";
}

TEST_F(Layout, LabelsKeepFittingWhenTheirCaptionChanges) {
  struct Case {
    int page;
    const char* name;
    const char* caption;
  };
  // None of these labels is on page 1, because the second loop goes there to hide the label's
  // page.
  const Case cases[] = {
      {0, "Label12", "1000"},
      {0, "Label9", "Host Name: a-much-longer-host-name"},
      {3, "MeName", "another.host.example"},
      {4, "HstName", "Host Name: x"},
  };
  // On the page that shows: the label refits as soon as events are processed.
  for (const Case& c : cases) {
    showPage(c.page);
    auto* l = get<QLabel>(c.name);
    // The top left corner must stay put, so a longer caption grows the label to the right only.
    const QPoint before = placeOf(l).topLeft();
    l->setText(c.caption);
    QApplication::processEvents();
    EXPECT_EQ(l->size(), l->sizeHint()) << c.name;
    EXPECT_EQ(placeOf(l).topLeft(), before) << c.name;
  }
  // On a hidden page: by the time the page shows.
  for (const Case& c : cases) {
    showPage(1);
    auto* l = get<QLabel>(c.name);
    // The suffix makes the text differ from the one the first loop left behind; with the same
    // caption a label that never refitted while hidden would still pass.
    l->setText(QString::fromLatin1(c.caption) + " and more");
    showPage(c.page);
    EXPECT_EQ(l->size(), l->sizeHint()) << c.name;
  }
}

TEST_F(Layout, TheTitleAndThePicture) {
  auto* title = get<QLabel>("Label7");
  support::expectSignatureLook(title);
  EXPECT_DOUBLE_EQ(title->font().pointSizeF(), 15.75);
  EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(Qt::red));
  auto* picture = get<QLabel>("Picture1");
  EXPECT_FALSE(picture->pixmap().isNull());
  // A child widget does not paint its palette's Window colour by itself, so the grey below would
  // not show without this.
  EXPECT_TRUE(picture->autoFillBackground());
  EXPECT_EQ(picture->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(picture->frameShape(), QFrame::NoFrame);
}

TEST_F(Layout, Timer1BelongsToThePingPageAndSleepsAtLoad) {
  auto* timer = get<QTimer>("Timer1");
  ASSERT_NE(timer, nullptr);
  // children() lists direct children only, so the page itself must be the timer's parent, which
  // also means the timer is destroyed with it.
  EXPECT_TRUE(tabs()->widget(4)->children().contains(timer));
  EXPECT_FALSE(timer->isActive());
}

}  // namespace

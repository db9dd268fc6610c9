#include "app/widgets/output_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

namespace {

TEST(OutputBox, KeepsTheExactTextAndShowsPlainLines) {
  struct Case {
    const char* text;
    const char* shown;
  };
  for (const Case c : {Case{"", ""}, Case{"one", "one"}, Case{"a\r\nb\r\n", "a\nb\n"},
                       Case{"Contacting host: \r\n127.0.0.1\r\n", "Contacting host: \n127.0.0.1\n"},
                       Case{"lone\rcarriage", "lone\ncarriage"}, Case{"\r\n\r\n", "\n\n"}}) {
    OutputBox box;
    box.setText(QString::fromLatin1(c.text));
    EXPECT_EQ(box.text(), QString::fromLatin1(c.text));
    EXPECT_EQ(box.property("text").toString(), QString::fromLatin1(c.text));
    EXPECT_EQ(box.toPlainText(), QString::fromLatin1(c.shown));
    EXPECT_FALSE(box.toPlainText().contains(QLatin1Char('\r')));
  }
}

TEST(OutputBox, AppendingKeepsTheSeparatorsEvenWhenSplit) {
  OutputBox box;
  box.setProperty("text", QString("first\r"));
  box.append("\nsecond\r\n");
  box.append("third");
  EXPECT_EQ(box.text(), "first\r\nsecond\r\nthird");
  EXPECT_EQ(box.toPlainText(), "first\nsecond\nthird");
  EXPECT_TRUE(box.isReadOnly());
}

TEST(OutputBox, AGrowingBoxKeepsItsNewestLineInView) {
  OutputBox box;
  box.resize(200, 60);
  box.show();
  QString text;
  for (int i = 0; i < 50; ++i) {
    text += QString("line %1\r\n").arg(i);
    box.setText(text);
  }
  QApplication::processEvents();
  EXPECT_GT(box.verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(box.verticalScrollBar()->value(), box.verticalScrollBar()->maximum());
}

}  // namespace

namespace {

QString lines(int from, int to) {
  QString text;
  for (int i = from; i < to; ++i) text += QString("line %1\r\n").arg(i);
  return text;
}

struct ShownBox {
  OutputBox box;
  ShownBox() {
    box.resize(200, 80);
    box.setText(lines(0, 40));
    box.show();
    QApplication::processEvents();
  }
  QScrollBar* bar() { return box.verticalScrollBar(); }
  void select(int anchor, int position) {
    QTextCursor c(box.document());
    c.setPosition(anchor);
    c.setPosition(position, QTextCursor::KeepAnchor);
    box.setTextCursor(c);
  }
};

TEST(OutputBox, AppendsKeepASelectionAndAViewScrolledUp) {
  ShownBox s;
  s.select(7, 20);
  s.bar()->setValue(3);
  const QString selected = s.box.textCursor().selectedText();
  for (int i = 40; i < 60; ++i) {
    s.box.append(QString("line %1\r\n").arg(i));
    QApplication::processEvents();
  }
  s.box.setText(s.box.text() + "growing by setText\r\n");
  QApplication::processEvents();
  EXPECT_EQ(s.bar()->value(), 3) << "the view jumped";
  EXPECT_EQ(s.box.textCursor().anchor(), 7);
  EXPECT_EQ(s.box.textCursor().position(), 20);
  EXPECT_EQ(s.box.textCursor().selectedText(), selected);
  EXPECT_EQ(s.box.text(), lines(0, 60) + "growing by setText\r\n");
}

TEST(OutputBox, AViewAtTheEndFollowsWithoutStretchingASelectionThatReachesIt) {
  ShownBox s;
  ASSERT_EQ(s.bar()->value(), s.bar()->maximum());
  const int end = s.box.document()->characterCount() - 1;
  s.select(end - 8, end);
  s.box.append(lines(40, 60));
  QApplication::processEvents();
  EXPECT_EQ(s.bar()->value(), s.bar()->maximum());
  EXPECT_EQ(s.box.textCursor().anchor(), end - 8);
  EXPECT_EQ(s.box.textCursor().position(), end);
}

TEST(OutputBox, ANewTextReplacesTheWholeView) {
  ShownBox s;
  s.select(0, 5);
  s.box.setText("InitError");
  EXPECT_EQ(s.box.toPlainText(), "InitError");
  EXPECT_FALSE(s.box.textCursor().hasSelection());
}

class SaveAs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    box.setText(QString::fromUtf8("Contacting host: \r\n127.0.0.1 caf\u00e9\r\nlone\rend"));
    box.setSaveDialogs({[this](QWidget*, const QString& offered) {
                          ++asked;
                          suggested = offered;
                          return chosen;
                        },
                        [this](QWidget*, const QString& message) { failures << message; }});
  }

  QStringList filesInFolder() const {
    return QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  QTemporaryDir folder;
  OutputBox box;
  QString chosen;
  QString suggested;
  int asked = 0;
  QStringList failures;
};

TEST_F(SaveAs, WritesTheExactTextAsUtf8ToTheChosenFileAlone) {
  chosen = folder.filePath("run.txt");
  {
    QFile old(chosen);  // a longer file there before is replaced, not patched
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(500, 'x'));
  }
  box.saveAs();
  EXPECT_TRUE(failures.isEmpty()) << failures.join(' ').toStdString();
  QFile f(chosen);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("Contacting host: \r\n127.0.0.1 caf\xc3\xa9\r\nlone\rend"));
  EXPECT_EQ(filesInFolder(), QStringList{"run.txt"});
}

TEST_F(SaveAs, AFailureToWriteIsReportedAndWritesNothing) {
  for (const char* where : {"no such folder/run.txt", "."}) {
    SCOPED_TRACE(where);
    failures.clear();
    chosen = folder.filePath(where);
    box.saveAs();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.front().contains(chosen)) << failures.front().toStdString();
    EXPECT_TRUE(filesInFolder().isEmpty()) << filesInFolder().join(' ').toStdString();
  }
}

TEST_F(SaveAs, CancellingTheDialogWritesNothing) {
  box.saveAs();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(failures.isEmpty());
  EXPECT_TRUE(filesInFolder().isEmpty());
}

TEST_F(SaveAs, IsOfferedInTheContextMenu) {
  chosen = folder.filePath("from-menu.txt");
  box.resize(200, 80);
  box.show();
  QApplication::processEvents();
  QStringList offered;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    QAction* save = nullptr;
    for (QAction* a : menu->actions()) {
      offered << a->text();
      if (a->text() == QString::fromUtf8("Save As\u2026")) save = a;
    }
    menu->close();
    if (save) save->trigger();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                          box.mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(box.viewport(), &event);
  EXPECT_TRUE(offered.contains(QString::fromUtf8("Save As\u2026")))
      << offered.join('|').toStdString();
  EXPECT_TRUE(QFile::exists(chosen));
}

}  // namespace

/*
 * Tests a read-only text box that keeps the exact text given to it, line ends included, while its
 * view shows plain lines. Appended text is in text() at once but reaches the view in batches, so
 * several tests process events before they look at the scroll bar, while reading the view's text
 * brings it up to date. The later tests save the text through saveAs(), with callbacks standing in
 * for the dialogs, and check the file and what the folder holds.
 */
#include "app/widgets/output_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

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
  // The pair \r\n is split between two pieces: it must show as one line break, not as one for the
  // \r and another for the \n.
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
    // The whole text is passed again with one line more, so the box has to treat it as growth and
    // keep following the end.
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
  // Set after the selection, so scrolling caused by moving the cursor can't change it.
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
  // A cursor at the point of insertion normally moves along with the inserted text; here it must
  // stay put.
  EXPECT_EQ(s.box.textCursor().position(), end);
}

// How often the view took in text, and for how long it was watched.
struct LayoutCount {
  explicit LayoutCount(OutputBox& box) {
    // contentsChange is emitted for an edit of the document, so lines put in together count once,
    // however many they are.
    QObject::connect(box.document(), &QTextDocument::contentsChange, [this] { ++layouts; });
    clock.start();
  }
  // Processes events until the view has taken in text, a second at most.
  void settle() {
    // Waits for a change after this point: one that came before the call doesn't end the wait.
    const int before = layouts;
    for (int i = 0; i < 1000 && layouts == before && clock.elapsed() < 1000 + started; ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  int layouts = 0;
  QElapsedTimer clock;
  // Clock reading from which settle() counts its second; left at 0, the second runs from the
  // counter's creation.
  qint64 started = 0;
};

TEST(OutputBox, LinesAppendedTogetherAreLaidOutOnceAndShownWithinAFrame) {
  ShownBox s;
  LayoutCount count(s.box);
  // No events are processed in this loop, so the view has to take in all hundred lines in one go
  // afterwards.
  for (int i = 40; i < 140; ++i) s.box.append(QString("line %1\r\n").arg(i));
  EXPECT_EQ(s.box.text(), lines(0, 140));
  count.started = count.clock.elapsed();
  count.settle();
  EXPECT_EQ(count.layouts, 1);
  EXPECT_LT(count.clock.elapsed() - count.started, 200) << "not shown within a frame or so";
  EXPECT_EQ(s.box.toPlainText(), QString(lines(0, 140)).replace("\r\n", "\n"));
  EXPECT_EQ(s.bar()->value(), s.bar()->maximum());
}

TEST(OutputBox, LinesComingFasterThanFramesAreLaidOutAtMostOnceAFrame) {
  ShownBox s;
  LayoutCount count(s.box);
  int appended = 40;
  while (count.clock.elapsed() < 200 && appended < 1000) {
    s.box.append(QString("line %1\r\n").arg(appended++));
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Taken before settle(), so the wait for the last layout doesn't widen the limit. For 200 ms the
  // limit is 200 / 16 + 2 = 14 layouts.
  const qint64 spent = count.clock.elapsed();
  count.settle();
  // A frame is 16 ms: the first lines at once, then one layout a frame.
  EXPECT_LE(count.layouts, spent / 16 + 2) << appended - 40 << " lines in " << spent << " ms";
  // A delay that began anew with each line would show nothing until the lines stopped, and then
  // lay out once; two layouts rule that out.
  EXPECT_GE(count.layouts, 2) << "nothing shown while the lines came";
  EXPECT_EQ(s.box.toPlainText(), QString(lines(0, appended)).replace("\r\n", "\n"));
}

TEST(OutputBox, EveryReaderSeesEveryLineAtOnce) {
  const struct {
    const char* reader;
    std::function<QString(OutputBox&)> read;
  } cases[] = {
      {"text", [](OutputBox& b) { return b.text(); }},
      {"view", [](OutputBox& b) { return b.toPlainText(); }},
      {"document", [](OutputBox& b) { return b.document()->toPlainText(); }},
      {"select all, copy",
       [](OutputBox& b) {
         QTest::keyClick(&b, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClick(&b, Qt::Key_C, Qt::ControlModifier);
         return QApplication::clipboard()->text();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reader);
    ShownBox s;
    s.box.setFocus();
    // The test itself processes no events between this and the read, so the reader has to bring
    // the view up to date.
    s.box.append("late line\r\n");
    const QString read = c.read(s.box);
    // The box's own text keeps its line ends; the view's are plain.
    const bool own = std::string(c.reader) == "text";
    EXPECT_TRUE(read.endsWith(own ? "line 39\r\nlate line\r\n" : "line 39\nlate line\n"))
        << read.right(40).toStdString();
  }
}

TEST(OutputBox, ANewTextReplacesTheWholeView) {
  ShownBox s;
  s.select(0, 5);
  // The new text doesn't begin with the old one, so it isn't growth, and the selection goes with
  // the old text.
  s.box.setText("InitError");
  EXPECT_EQ(s.box.toPlainText(), "InitError");
  EXPECT_FALSE(s.box.textCursor().hasSelection());
}

class SaveAs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // Holds \r\n, a lone \r and a character beyond ASCII, so a save that converted line ends or
    // used another encoding would show in the bytes.
    box.setText(QString::fromUtf8("Contacting host: \r\n127.0.0.1 caf\u00e9\r\nlone\rend"));
    box.setSaveDialogs({[this](QWidget*, const QString& offered) {
                          ++asked;
                          suggested = offered;
                          // Empty until a test sets it, and an empty path means the dialog was
                          // cancelled.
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
  // The first path has no parent folder; the second is the folder itself, which a file can't
  // replace.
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
  // Queued before the event is sent, because the menu runs its own event loop and sendEvent()
  // returns only once it's closed. Closing it here lets the test go on; the action found is
  // triggered after that.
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

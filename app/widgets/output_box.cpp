#include "app/widgets/output_box.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <memory>

#include "app/widgets/file_replace.h"
#include "app/widgets/save_file.h"

namespace {

QString viewLines(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

void reportFailureByMessageBox(QWidget* parent, const QString& message) {
  QMessageBox::warning(parent, QStringLiteral("Netsonde"), message);
}

}  // namespace

OutputBox::OutputBox(QWidget* parent)
    : QPlainTextEdit(parent),
      dialogs_{chooseSaveFile, reportFailureByMessageBox,
               [](QWidget* asker, const QString& path) { return confirmReplace(asker, path); }} {
  setReadOnly(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The scroll bar redraws with every line; drawn over its own background it
  // leaves the tab control behind the box alone.
  verticalScrollBar()->setAutoFillBackground(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Nobody can undo what the program wrote; a long run would only pile up
  // undo steps.
  document()->setUndoRedoEnabled(false);
}

void OutputBox::setText(const QString& text) {
  if (text == text_) return;
  if (!text_.isEmpty() && text.startsWith(text_)) {
    append(text.mid(text_.size()));
    return;
  }
  text_ = text;
  setPlainText(viewLines(text));
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void OutputBox::append(const QString& more) {
  if (more.isEmpty()) return;
  if (text_.isEmpty()) {
    setText(more);
    return;
  }
  // A CR+LF split over two appends: the CR already broke the line.
  const bool splitSeparator =
      text_.endsWith(QLatin1Char('\r')) && more.startsWith(QLatin1Char('\n'));
  text_ += more;
  appendToView(viewLines(splitSeparator ? more.mid(1) : more));
}

void OutputBox::appendToView(const QString& more) {
  if (more.isEmpty()) return;
  QScrollBar* bar = verticalScrollBar();
  const bool followEnd = bar->value() == bar->maximum();
  const int scrolledTo = bar->value();
  // The user's cursor, and with it a selection, would stretch over the new
  // text if it touched the end; it is put back as it was.
  const QTextCursor users = textCursor();
  const int anchor = users.anchor();
  const int position = users.position();
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(more);
  if (textCursor().anchor() != anchor || textCursor().position() != position) {
    QTextCursor back(document());
    back.setPosition(anchor);
    back.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(back);
  }
  bar->setValue(followEnd ? bar->maximum() : scrolledTo);
}

void OutputBox::showSoon() {
  // Drawn already with every line: another drawing would show nothing new.
  if (document()->revision() == drawnRevision_) return;
  // Writing asked for the part that changed already; asking for the whole
  // view would draw every line again for each new one. The newest line is
  // where a run writes.
  const QTextBlock last = document()->lastBlock();
  viewport()->update(blockBoundingGeometry(last).translated(contentOffset()).toAlignedRect());
}

void OutputBox::paintEvent(QPaintEvent* event) {
  drawnRevision_ = document()->revision();
  QPlainTextEdit::paintEvent(event);
}

void OutputBox::contextMenuEvent(QContextMenuEvent* event) {
  std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
  menu->addSeparator();
  QAction* save = menu->addAction(QString::fromUtf8("Save As\u2026"));
  save->setObjectName("SaveAs");
  connect(save, &QAction::triggered, this, &OutputBox::saveAs);
  menu->exec(event->globalPos());
}

void OutputBox::saveAs() {
  const QString path = withTextSuffix(
      dialogs_.chooseFile(this, suggestedSavePath(saveTopic_, QDateTime::currentDateTime())));
  if (path.isEmpty() || !replaceAgreed(this, path, dialogs_.confirmReplace)) return;
  const QString failed = replaceFileContent(path, text_.toUtf8());
  if (failed.isEmpty()) return;
  dialogs_.reportFailure(this, QStringLiteral("Could not save to %1: %2").arg(path, failed));
}

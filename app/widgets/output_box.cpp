#include "app/widgets/output_box.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <memory>
#include <utility>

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

// A frame at 60 Hz: appends closer together than this are laid out together.
constexpr qint64 kFrameMs = 16;

// Events after which the user, or a program acting for one, reads what the
// view holds: its selection, its cursor, its text under the pointer.
bool readsTheView(const QEvent* event) {
  return event->isInputEvent() || event->type() == QEvent::InputMethodQuery ||
         event->type() == QEvent::FocusIn || event->type() == QEvent::Show;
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
  QPlainTextEdit::document()->setUndoRedoEnabled(false);
  frame_.setSingleShot(true);
  frame_.setTimerType(Qt::PreciseTimer);
  connect(&frame_, &QTimer::timeout, this, [this] { layOutPending(); });
}

QString OutputBox::toPlainText() const {
  layOutPending();
  return QPlainTextEdit::toPlainText();
}

QTextDocument* OutputBox::document() const {
  layOutPending();
  return QPlainTextEdit::document();
}

void OutputBox::setText(const QString& text) {
  if (text == text_) return;
  if (!text_.isEmpty() && text.startsWith(text_)) {
    append(text.mid(text_.size()));
    return;
  }
  text_ = text;
  pending_.clear();
  frame_.stop();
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
  pending_ += viewLines(splitSeparator ? more.mid(1) : more);
  // A screen reader may ask for the text at any moment, through the view.
  if (QAccessible::isActive())
    layOutPending();
  else
    layOutSoon();
}

void OutputBox::layOutSoon() {
  if (frame_.isActive()) return;
  const qint64 since = sinceLayout_.isValid() ? sinceLayout_.elapsed() : kFrameMs;
  frame_.start(static_cast<int>(std::max<qint64>(0, kFrameMs - since)));
}

void OutputBox::layOutPending() const {
  if (pending_.isEmpty()) return;
  auto* self = const_cast<OutputBox*>(this);
  self->frame_.stop();
  const QString more = std::exchange(self->pending_, QString());
  self->appendToView(more);
  self->sinceLayout_.start();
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
  QTextCursor end(QPlainTextEdit::document());
  end.movePosition(QTextCursor::End);
  end.insertText(more);
  if (textCursor().anchor() != anchor || textCursor().position() != position) {
    QTextCursor back(QPlainTextEdit::document());
    back.setPosition(anchor);
    back.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(back);
  }
  bar->setValue(followEnd ? bar->maximum() : scrolledTo);
}

void OutputBox::showSoon() {
  // Laying the waiting lines out asks for their part of the view to be drawn.
  if (!pending_.isEmpty()) return;
  // Drawn already with every line: another drawing would show nothing new.
  if (QPlainTextEdit::document()->revision() == drawnRevision_) return;
  // Writing asked for the part that changed already; asking for the whole
  // view would draw every line again for each new one. The newest line is
  // where a run writes.
  const QTextBlock last = QPlainTextEdit::document()->lastBlock();
  viewport()->update(blockBoundingGeometry(last).translated(contentOffset()).toAlignedRect());
}

bool OutputBox::event(QEvent* event) {
  if (readsTheView(event)) layOutPending();
  return QPlainTextEdit::event(event);
}

bool OutputBox::viewportEvent(QEvent* event) {
  // A drawing is not a reason to lay out at once: laying out asks for the
  // new lines' part to be drawn, so that every drawing would bring another.
  if (readsTheView(event)) layOutPending();
  return QPlainTextEdit::viewportEvent(event);
}

void OutputBox::paintEvent(QPaintEvent* event) {
  drawnRevision_ = QPlainTextEdit::document()->revision();
  QPlainTextEdit::paintEvent(event);
}

void OutputBox::contextMenuEvent(QContextMenuEvent* event) {
  layOutPending();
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

/*
 * Keeps the exact text in text_ and shows a copy with plain line breaks.
 */
#include "app/output_box.h"

#include <QScrollBar>

OutputBox::OutputBox(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void OutputBox::setText(const QString& text) {
  if (text == text_) return;
  const bool growing = text.startsWith(text_) && !text_.isEmpty();
  const QString added = growing ? text.mid(text_.size()) : text;
  text_ = text;
  QString shown = text;
  // Pairs go first: with lone CRs replaced before them, each CR+LF would show as two line breaks.
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // Keep the newest line in view while a run appends to the box.
  setPlainText(shown);
  // Emptying the box leaves added empty, so nothing scrolls.
  if (growing || !added.isEmpty()) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

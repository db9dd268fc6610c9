#pragma once

#include <QPlainTextEdit>

// A read-only multi-line box. Its `text` property holds the exact text the
// program wrote, CR+LF separators included; the view shows plain lines.
class OutputBox : public QPlainTextEdit {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)

 public:
  explicit OutputBox(QWidget* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  void append(const QString& more) { setText(text_ + more); }

 private:
  QString text_;
};

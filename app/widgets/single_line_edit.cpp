#include "app/widgets/single_line_edit.h"

#include <QValidator>

namespace {

// A validator may rewrite what it is given, so this one sees every change
// of the text, however it came about (keys, paste, drop, input method,
// setText), and hands back the text without control characters.
class NoControlCharacters : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override {
    input = withoutControlCharacters(input, &pos);
    return Acceptable;
  }
};

}  // namespace

QString withoutControlCharacters(const QString& text, int* cursor) {
  QString kept;
  kept.reserve(text.size());
  const int cursorAt = cursor ? *cursor : 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i).category() != QChar::Other_Control) {
      kept.append(text.at(i));
    } else if (cursor && i < cursorAt) {
      --*cursor;
    }
  }
  return kept;
}

SingleLineEdit::SingleLineEdit(QWidget* parent) : QLineEdit(parent) {
  setValidator(new NoControlCharacters(this));
}

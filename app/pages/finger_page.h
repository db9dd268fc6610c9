#pragma once

#include <QString>
#include <string_view>

#include "app/window/page.h"

class OutputBox;
class QLineEdit;
class QRadioButton;

class FingerPage : public Page {
  Q_OBJECT
 public:
  explicit FingerPage(PageHost& host, QWidget* parent = nullptr);

  void GoFingerClick();
  void ClsFingerClick();

  void joinOptions(QButtonGroup& group) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fingerRun();

  QLineEdit* command_;
  QRadioButton* verbose_;
  OutputBox* answer_;
};

// The text shown for the bytes a finger server sent: valid UTF-8 sequences
// as what they encode, every other byte as its Latin-1 character, and NUL
// as the visible symbol U+2400, so that no byte is dropped or merged.
QString fingerAnswerText(std::string_view bytes);

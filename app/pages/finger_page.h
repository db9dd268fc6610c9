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

// The text shown for the bytes a finger server sent, as
// net::decodeFingerAnswer makes it, with the direction controls as marks
// too: no control in it acts on the box, a saved file or the clipboard.
QString fingerAnswerText(std::string_view bytes);

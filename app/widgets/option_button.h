#pragma once

#include <QRadioButton>

class QButtonGroup;

// A radio button of the window's one exclusive group of options, which
// spans pages. Qt leaves one Tab stop in a group: the option that last took
// the focus. Across pages that would leave the other pages with no option
// that Tab reaches; each page keeps one of its own instead.
class OptionButton : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

  // On every page but `exceptPage`, the page's checked option is its one
  // Tab stop among the group's options, or else its first.
  static void keepOneTabStopPerPage(const QButtonGroup& group, const QWidget* exceptPage = nullptr);

 protected:
  void focusInEvent(QFocusEvent* event) override;
};

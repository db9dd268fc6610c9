/*
 * Spreads Tab stops over the pages of a button group, taking a button's parent widget as its page,
 * and does so again whenever an option takes the focus.
 */
#include "app/widgets/option_button.h"

#include <QButtonGroup>
#include <map>
#include <vector>

void OptionButton::keepOneTabStopPerPage(const QButtonGroup& group, const QWidget* exceptPage) {
  std::map<const QWidget*, std::vector<QAbstractButton*>> byPage;
  for (QAbstractButton* b : group.buttons())
    if (b->parentWidget() != exceptPage) byPage[b->parentWidget()].push_back(b);
  for (const auto& [page, options] : byPage) {
    QAbstractButton* stop = options.front();
    for (QAbstractButton* b : options)
      if (b->isChecked()) stop = b;
    for (QAbstractButton* b : options) {
      const Qt::FocusPolicy policy = b->focusPolicy();
      // Only the Tab bit changes, so focus by click stays as it was.
      b->setFocusPolicy(b == stop ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                  : Qt::FocusPolicy(policy & ~Qt::TabFocus));
    }
  }
}

void OptionButton::focusInEvent(QFocusEvent* event) {
  // Qt makes this the group's one Tab stop, on every page.
  QRadioButton::focusInEvent(event);
  // Must follow the base handler, whose choice it amends; this page keeps that choice.
  if (group()) keepOneTabStopPerPage(*group(), parentWidget());
}

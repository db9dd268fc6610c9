/*
 * Declares the Trace page, which offers its Go button as the default button.
 */
#pragma once

#include <string>

#include "app/pages/probe_page.h"

class QCheckBox;

class TracePage : public ProbePage {
  Q_OBJECT
 public:
  explicit TracePage(PageHost& host, QWidget* parent = nullptr);

  void GoTraceClick();
  void ClrTraceClick();
  /* Takes no RunScope itself; GoTraceClick does that before calling it. */
  void gotest();

  void resetChoices(double dpi) override;
  QPushButton* defaultButton() const override { return go_; }

 private:
  QCheckBox* service_;
  QLineEdit* traceHost_;
  QPushButton* go_;
  QPushButton* clear_;
};

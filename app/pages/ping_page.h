/*
 * Declares the Ping page, which adds a host field, a check box and a Clear button to the output
 * box shared through ProbePage.
 */
#pragma once

#include <string>

#include "app/pages/probe_page.h"

class QCheckBox;
class QLabel;

class PingPage : public ProbePage {
  Q_OBJECT
 public:
  explicit PingPage(PageHost& host, QWidget* parent = nullptr);

  void GoPingClick();
  void CancelPingClick();

  void showLocalHost(const QString& name) override;

 private:
  void runPing();

  QLabel* hostName_;
  QCheckBox* service_;
  QLineEdit* pingHost_;
  QPushButton* cancel_;
};

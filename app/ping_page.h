/*
 * Declares the Ping page, whose run is split into a raw-socket way and an echo-service way, with
 * helpers for the progress text.
 */
#pragma once

#include <string>

#include "app/page.h"

class PingPage : public Page {
  Q_OBJECT
 public:
  explicit PingPage(Mainfrm& main, QWidget* parent = nullptr);

  void GoPingClick();
  void CancelPingClick();

 private:
  void runPing();
  void pingRawSocket();
  void pingEchoService();
  void appendProgress(const std::string& text);
  void setProgress(const std::string& text);
  void repaintProgress();
  void appendError();
};

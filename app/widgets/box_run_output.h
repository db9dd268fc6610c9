// A run's lines, written into an output box: the one way every page hands a
// run in net/ its box.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "net/runs/run_output.h"

class OutputBox;

// A server's UTF-8 bytes as a box shows them: the direction controls among
// them made visible, so that the sender cannot turn the text around.
QString peerText(std::string_view utf8);

class BoxRunOutput : public net::RunOutput {
 public:
  // How the run's bytes become the box's text.
  enum class Bytes {
    // Texts of this machine: host names, addresses, the program's own words.
    Local,
    // A server's answer (peerText).
    PeerUtf8,
  };

  explicit BoxRunOutput(OutputBox& box, Bytes bytes = Bytes::Local) : box_(box), bytes_(bytes) {}

  void append(const std::string& text) override;
  void setText(const std::string& text) override;
  void showProgress() override;

 private:
  QString decode(const std::string& text) const;

  OutputBox& box_;
  Bytes bytes_;
};

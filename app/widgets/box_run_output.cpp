/*
 * Turns a run's bytes into text by the mode fixed at construction, then hands it to the box.
 */
#include "app/widgets/box_run_output.h"

#include "app/look/visible_controls.h"
#include "app/widgets/output_box.h"

QString peerText(std::string_view utf8) {
  return showDirectionControls(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

void BoxRunOutput::append(const std::string& text) { box_.append(decode(text)); }

void BoxRunOutput::setText(const std::string& text) { box_.setText(decode(text)); }

void BoxRunOutput::showProgress() { box_.showSoon(); }

QString BoxRunOutput::decode(const std::string& text) const {
  if (bytes_ == Bytes::PeerUtf8) return peerText(text);
  // Reads up to the first NUL byte, whereas peerText is given the length.
  return QString::fromLocal8Bit(text.c_str());
}

#include "net/runs/finger_answer.h"

#include "net/blanks.h"

namespace net {
namespace {

// Length of the valid UTF-8 sequence at the start of s, 0 when there is none.
// Overlong forms, surrogates and values past U+10FFFF are not valid.
size_t utf8SequenceLength(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return i < s.size() && b(i) >= lo && b(i) <= hi;
  };
  const unsigned lead = b(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return cont(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = lead == 0xED ? 0x9F : 0xBF;
    return cont(1, lo, hi) && cont(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned lo = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = lead == 0xF4 ? 0x8F : 0xBF;
    return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

// A character below U+0800 in UTF-8.
void appendTwoByteForm(std::string& out, unsigned code) {
  out += static_cast<char>(0xC0 | (code >> 6));
  out += static_cast<char>(0x80 | (code & 0x3F));
}

}  // namespace

std::string decodeFingerAnswer(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const std::string_view rest = bytes.substr(i);
    const size_t n = utf8SequenceLength(rest);
    if (rest[0] == '\0') {
      out += "\xE2\x90\x80";  // U+2400 SYMBOL FOR NULL
      i += 1;
    } else if (n > 0) {
      out += rest.substr(0, n);
      i += n;
    } else {
      appendTwoByteForm(out, static_cast<unsigned char>(rest[0]));  // as Latin-1
      i += 1;
    }
  }
  return out;
}

void FingerAnswer::add(std::string_view bytes) {
  if (cut_) return;
  const size_t room = kFingerAnswerLimit - bytes_.size();
  if (bytes.size() > room) {
    bytes_ += bytes.substr(0, room);
    cut_ = true;
  } else {
    bytes_ += bytes;
  }
}

std::string FingerAnswer::text() const { return decodeFingerAnswer(trimBlanks(bytes_)); }

}  // namespace net

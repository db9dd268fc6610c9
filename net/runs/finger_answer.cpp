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

// The C1 controls' abbreviations, as the Unicode standard names them. A
// terminal or a viewer acts on them (0x9B starts a command, as ESC [ does),
// so none is kept as it came.
constexpr const char* kC1Names[32] = {"PAD", "HOP", "BPH", "NBH", "IND", "NEL", "SSA", "ESA",
                                      "HTS", "HTJ", "VTS", "PLD", "PLU", "RI",  "SS2", "SS3",
                                      "DCS", "PU1", "PU2", "STS", "CCH", "MW",  "SPA", "EPA",
                                      "SOS", "SGC", "SCI", "CSI", "ST",  "OSC", "PM",  "APC"};

bool isC1(unsigned code) { return code >= 0x80 && code <= 0x9F; }

// The line ends and the tab shape the text; every other C0 control (ESC,
// BEL, backspace) would act on whatever shows it.
bool isShapingControl(unsigned code) { return code == '\t' || code == '\n' || code == '\r'; }

// The code of a two-byte UTF-8 sequence.
unsigned twoByteCode(std::string_view s) {
  return (static_cast<unsigned char>(s[0]) & 0x1Fu) << 6 |
         (static_cast<unsigned char>(s[1]) & 0x3Fu);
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
    const unsigned lead = static_cast<unsigned char>(rest[0]);
    // A byte that is no UTF-8 stands for its Latin-1 character; the longer
    // sequences encode U+0800 and above, where no control is.
    const unsigned code = n == 2 ? twoByteCode(rest) : n <= 1 ? lead : 0x800;
    if (code < 0x20 && !isShapingControl(code)) {
      // The control's picture: U+2400 SYMBOL FOR NULL and those after it.
      out += "\xE2\x90";
      out += static_cast<char>(0x80 | code);
    } else if (isC1(code)) {
      out += '<';
      out += kC1Names[code - 0x80];
      out += '>';
    } else if (n > 0) {
      out += rest.substr(0, n);
    } else {
      appendTwoByteForm(out, lead);
    }
    i += n > 0 ? n : 1;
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
